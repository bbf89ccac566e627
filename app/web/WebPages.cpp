// The web pages of the catalogue (see WebPages.h).
#include "app/web/WebPages.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/covers/CoverFiles.h"
#include "app/exchange/ExchangeFields.h"
#include "values/CountedText.h"
#include "values/Utf8.h"

namespace songloft::app::web {
namespace {

namespace fs = std::filesystem;
using exchange::ExchangeRecording;

// Written into every index, to know an earlier export that may be replaced.
constexpr std::string_view kGenerator = R"(<meta name="generator" content="Songloft web pages">)";

// The name must match exactly. The pointer returned points into `declaration` and lasts no longer
// than its fields do.
const FieldDeclaration* Declared(const FileDeclaration& declaration, std::string_view name) {
  for (const FieldDeclaration& field : declaration.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// A field as the exports write it (UTF-8, dates ISO, times h:mm:ss), empty
// when it holds what a blank record holds.
template <typename Record>
std::string FieldValue(const FileDeclaration& declaration, std::string_view name,
                       const Record& record, const Record& blank) {
  const FieldDeclaration* field = Declared(declaration, name);
  // An undeclared name gives empty text rather than an error, so a misspelt one shows up only as a
  // value missing from the page.
  if (field == nullptr) return {};
  // The field is read from the record's raw bytes, so `Record` must be the very type that
  // `declaration` describes. Comparing the exported texts, not the bytes, lets one test serve
  // every kind of field.
  const std::string text =
      exchange::FieldExportText(*field, reinterpret_cast<const uint8_t*>(&record));
  return text == exchange::FieldExportText(*field, reinterpret_cast<const uint8_t*>(&blank))
             ? std::string()
             : text;
}

std::string Text(const FileDeclaration& declaration, std::string_view name,
                 const RecordingsRecord& record) {
  // Built on the first call and kept for the later ones. The text returned is already escaped, so
  // callers put it into the HTML as it is; escaping it again would show "&amp;amp;" for an
  // ampersand.
  static const RecordingsRecord blank = exchange::BlankRecording().record;
  return Escaped(FieldValue(declaration, name, record, blank));
}

// "3:25", or "1:02:03" from an hour on; empty for none.
std::string Duration(int32_t seconds) {
  if (seconds <= 0) return {};
  // 3723 seconds give 3723 / 3600 = 1 hour, 62 % 60 = 2 minutes and 3723 % 60 = 3 seconds:
  // "1:02:03". Below an hour the minutes are not padded, so 65 gives "1:05".
  const int32_t hours = seconds / 3600;
  const int32_t minutes = seconds / 60 % 60;
  auto two = [](int32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return hours > 0 ? std::to_string(hours) + ":" + two(minutes) + ":" + two(seconds % 60)
                   : std::to_string(minutes) + ":" + two(seconds % 60);
}

// `title` must come escaped, and `style` is relative to the page that links it. The generator mark
// stands near the top because EarlierExport searches only the start of the index.
std::string Head(const std::string& title, const std::string& style) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
         std::string(kGenerator) + "\n<title>" + title +
         "</title>\n<link rel=\"stylesheet\" href=\"" + style + "\">\n</head>\n";
}

// The result is escaped, and serves as element content as well as in the quoted alt text of the
// cover.
std::string TitleOrUntitled(const RecordingsRecord& record) {
  const std::string title = Text(kRecordingsDeclaration, "REC:TITLE", record);
  return title.empty() ? "(untitled)" : title;
}

std::string Notes(const std::string& windows) {
  // Conversion comes first, because Escaped recognises the two-byte controls by their UTF-8 form.
  return Escaped(values::WindowsToUtf8(windows));
}

// The style sheet keeps the page laid out the same without a cover.
std::string Cover(const std::string& title, const std::string& cover) {
  if (cover.empty()) return {};
  // `cover` is relative to the export's folder while the page lies one level down, hence the
  // "../". `title` is already escaped by the caller; `cover` is not.
  return "<figure class=\"cover\"><img src=\"../" + Escaped(cover) + "\" alt=\"Cover of " + title +
         "\"></figure>\n";
}

// The index's columns: the key a "?sort=" names, the heading, whether it
// sorts as a number.
struct Column {
  // Lower-case letters only: the script's pattern for "?sort=" accepts nothing else.
  const char* key;
  const char* heading;
  bool number;
};
// The order must match the cells IndexPage writes in each row. The number has to stay first, since
// the script breaks ties by reading cell 0.
constexpr Column kColumns[] = {{"number", "No.", true},
                               {"title", "Title", false},
                               {"artists", "Artists", false},
                               {"category", "Category", false},
                               {"format", "Format", false}};

// Sorts the table by a header's column (a second click turns the order),
// and on opening by "?sort=KEY" or "?sort=-KEY"; equal rows keep the order
// of their reference numbers.
constexpr std::string_view kSortScript = R"(<script>
(function () {
  var table = document.getElementById('recordings');
  var body = table.tBodies[0];
  var heads = table.tHead.rows[0].cells;
  var collator = new Intl.Collator(undefined, {sensitivity: 'base', numeric: true});
  function sortBy(column, descending) {
    var number = heads[column].getAttribute('data-type') === 'number';
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[column].textContent, y = b.cells[column].textContent;
      var order = number ? Number(x) - Number(y) : collator.compare(x, y);
      if (descending) order = -order;
      return order || Number(a.cells[0].textContent) - Number(b.cells[0].textContent);
    });
    rows.forEach(function (row) { body.appendChild(row); });
    for (var i = 0; i < heads.length; ++i) {
      heads[i].setAttribute('aria-sort',
          i !== column ? 'none' : descending ? 'descending' : 'ascending');
    }
  }
  Array.prototype.forEach.call(heads, function (head, column) {
    head.querySelector('button').addEventListener('click', function () {
      sortBy(column, head.getAttribute('aria-sort') === 'ascending');
    });
  });
  var asked = /[?&]sort=(-?)([a-z]+)/.exec(location.search);
  if (asked) {
    Array.prototype.forEach.call(heads, function (head, column) {
      if (head.getAttribute('data-key') === asked[2]) sortBy(column, asked[1] === '-');
    });
  }
})();
</script>
)";

bool WriteFile(const fs::path& path, const std::string& text, std::string& error) {
  // Binary mode keeps the bytes and line ends as built. If the file does not open, the stream is
  // already in a failed state, and the test at the end reports it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write error such as a full disk may surface only here; the
  // stream must be tested after it.
  out.close();
  if (out) return true;
  error = path.string() + " could not be written.";
  return false;
}

// Whether `folder` holds an earlier export of these pages.
bool EarlierExport(const fs::path& folder) {
  std::ifstream index(folder / kIndexName, std::ios::binary);
  std::string start(2048, '\0');
  index.read(start.data(), static_cast<std::streamsize>(start.size()));
  // An index shorter than 2048 bytes makes the read fail but still counts what arrived, so the
  // text is cut to that count. A missing index leaves it empty, and the answer is false.
  start.resize(static_cast<size_t>(index.gcount()));
  return start.find(kGenerator) != std::string::npos;
}

}  // namespace

std::string Escaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the "below 0x20"
    // test, which would drop every non-ASCII letter.
    const auto c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
      case '\n':
      case '\r':
        out += static_cast<char>(c);
        break;
      default:
        if (c < 0x20 || c == 0x7F) break;
        // U+0080 ... U+009F, which the Windows character set's unused bytes become.
        if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
          // Skips the second byte too, so the pair goes as a whole: C2 85 vanishes, while C2 A0,
          // the no-break space, is kept.
          ++i;
          break;
        }
        out += static_cast<char>(c);
    }
  }
  return out;
}

std::string PageName(int32_t reference, int taken) {
  // Number 5 gives "5.html" for taken 0 and "5-2.html" for taken 1. The second form cannot clash
  // with another number's page.
  return std::to_string(reference) + (taken > 0 ? "-" + std::to_string(taken + 1) : "") + ".html";
}

std::string IndexPage(const exchange::ExchangeCatalogue& catalogue,
                      const std::vector<std::string>& pages) {
  const FileDeclaration& rec = kRecordingsDeclaration;
  std::string html = Head("Recordings", kStyleName);
  html += "<body>\n<main class=\"index\">\n<h1>Recordings</h1>\n<p class=\"count\">" +
          values::Counted(static_cast<int64_t>(catalogue.size()), "recording", "recordings") +
          "</p>\n<table id=\"recordings\">\n<thead>\n<tr>";
  for (const Column& column : kColumns) {
    // The number column starts out marked ascending, so the first click on its heading sorts
    // descending. The script looks for the button inside each heading and listens there.
    html += std::string("<th data-key=\"") + column.key + "\"" +
            (column.number ? " data-type=\"number\"" : "") + " aria-sort=\"" +
            (column.number ? "ascending" : "none") + "\"><button type=\"button\">" +
            column.heading + "</button></th>";
  }
  html += "</tr>\n</thead>\n<tbody>\n";
  // Recordings and page names are paired by position, so the pages must have been written in
  // catalogue order. The shorter of the two lists ends the table.
  for (size_t i = 0; i < catalogue.size() && i < pages.size(); ++i) {
    const RecordingsRecord& record = catalogue[i].record;
    html += "<tr><td>" + std::to_string(record.reference_number) + "</td><td><a href=\"" +
            std::string(kRecordingsFolder) + "/" + pages[i] + "\">" + TitleOrUntitled(record) +
            "</a></td><td>" + Text(rec, "REC:ARTIST", record) + "</td><td>" +
            Text(rec, "REC:CATEGORY", record) + "</td><td>" + Text(rec, "REC:FORMAT", record) +
            "</td></tr>\n";
  }
  html += "</tbody>\n</table>\n</main>\n";
  // The script runs as soon as the browser reaches it and looks the table up by its id, so it has
  // to follow the table.
  html += kSortScript;
  html += "</body>\n</html>\n";
  return html;
}

std::string RecordingPage(const ExchangeRecording& recording, const std::string& cover) {
  const FileDeclaration& rec = kRecordingsDeclaration;
  const RecordingsRecord& record = recording.record;
  const std::string title = TitleOrUntitled(record);
  // Recording pages lie in a subfolder, so the style sheet, the index and the cover are all
  // reached through "../".
  std::string html = Head(title, std::string("../") + kStyleName);
  html += "<body>\n<nav><a href=\"../" + std::string(kIndexName) +
          "\">All recordings</a></nav>\n<main class=\"recording\">\n" + Cover(title, cover) +
          "<header>\n<h1>" + title + "</h1>\n";
  const std::string artists = Text(rec, "REC:ARTIST", record);
  if (!artists.empty()) html += "<p class=\"artists\">" + artists + "</p>\n";
  html += "</header>\n<dl class=\"details\">\n<dt>Reference number</dt><dd>" +
          std::to_string(record.reference_number) + "</dd>\n";
  // The details appear in this order. The labels go into the page unescaped, so they must hold no
  // HTML special characters.
  static constexpr std::pair<const char*, const char*> kDetails[] = {
      {"REC:LABEL", "Label"},
      {"REC:RECORDING_NUMBER", "Catalogue number"},
      {"REC:FORMAT", "Format"},
      {"REC:CATEGORY", "Category"},
      {"REC:LENGTH", "Length"},
      {"REC:SPEED", "Speed"},
      {"REC:TAPE_TYPE", "Tape type"},
      {"REC:DOLBY", "Dolby"},
      {"REC:STEREO", "Stereo"},
      {"REC:CD_RECORDING_TYPE", "CD recording type"},
      {"REC:PURCHASE_DATE", "Purchase date"},
      {"REC:PRICE", "Price"},
  };
  for (const auto& [field, label] : kDetails) {
    const std::string value = Text(rec, field, record);
    // A field equal to a blank record's has empty text and gets no line at all.
    if (!value.empty()) html += std::string("<dt>") + label + "</dt><dd>" + value + "</dd>\n";
  }
  html += "</dl>\n";
  if (!recording.notes.empty()) {
    html += "<section class=\"notes\">\n<h2>Notes</h2>\n<div class=\"text\">" +
            Notes(recording.notes) + "</div>\n</section>\n";
  }
  html += "<section id=\"performers\">\n<h2>Performers</h2>\n";
  if (recording.performers.empty()) {
    html += "<p class=\"none\">None recorded.</p>\n";
  } else {
    html += "<ul>\n";
    for (const exchange::ExchangePerformer& performer : recording.performers) {
      // Converted and escaped here because Text takes only a recording's record. The notes go in a
      // block of class "text", whose style keeps their line breaks.
      html +=
          "<li>" + Escaped(values::WindowsToUtf8(FieldText(performer.record.performersDetails)));
      if (!performer.notes.empty()) {
        html += "<div class=\"text\">" + Notes(performer.notes) + "</div>";
      }
      html += "</li>\n";
    }
    html += "</ul>\n";
  }
  html += "</section>\n<section id=\"tracks\">\n<h2>Tracks</h2>\n";
  if (recording.tracks.empty()) {
    html += "<p class=\"none\">None recorded.</p>\n";
  } else {
    html +=
        "<table>\n<thead>\n<tr><th>No.</th><th>Title</th><th>Time</th></tr>\n</thead>\n"
        "<tbody>\n";
    for (const exchange::ExchangeTrack& track : recording.tracks) {
      html += "<tr><td>" + std::to_string(track.record.track_number) + "</td><td>" +
              Escaped(values::WindowsToUtf8(FieldText(track.record.title)));
      if (!track.notes.empty()) html += "<div class=\"text\">" + Notes(track.notes) + "</div>";
      // Duration yields only digits and colons, so it needs no escaping; a track without a time
      // gets an empty cell.
      html += "</td><td>" + Duration(track.record.track_time) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n";
  }
  html += "</section>\n</main>\n</body>\n</html>\n";
  return html;
}

std::string StyleSheet() {
  // A raw string, so the backslashes of the arrow codes reach the browser. The arrows depend on
  // the aria-sort attribute that IndexPage writes and the script updates.
  return R"(* { box-sizing: border-box; }
body { margin: 0; padding: 1rem; font: 16px/1.45 system-ui, sans-serif; color: #222; background: #fff; }
main { max-width: 60rem; margin: 0 auto; }
h1 { font-size: 1.6rem; margin: 0.2rem 0 0.6rem; overflow-wrap: anywhere; }
h2 { font-size: 1.2rem; margin: 1.4rem 0 0.4rem; }
a { color: #0645ad; }
nav { max-width: 60rem; margin: 0 auto 0.5rem; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; vertical-align: top; padding: 0.35rem 0.5rem; border-bottom: 1px solid #ddd; overflow-wrap: break-word; }
th { white-space: nowrap; }
th button { font: inherit; font-weight: bold; background: none; border: 0; padding: 0; cursor: pointer; color: inherit; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
.count, .artists { color: #555; margin-top: 0; }
.artists { font-size: 1.15rem; }
.details { display: grid; grid-template-columns: max-content 1fr; gap: 0.2rem 1rem; }
.details dt { font-weight: bold; }
.details dd { margin: 0; }
.text { white-space: pre-wrap; color: #444; font-size: 0.95em; }
.recording .cover { float: right; max-width: 40%; margin: 0 0 1rem 1rem; }
.recording .cover img { width: 100%; height: auto; }
ul { padding-left: 1.2rem; }
@media (max-width: 40rem) {
  body { padding: 0.6rem; font-size: 15px; }
  table { font-size: 13px; }
  th, td { padding: 0.3rem 0.2rem; }
  .recording .cover { float: none; max-width: 100%; margin: 0 0 1rem; }
}
)";
}

// Covers an export given up by an early return or an exception. After a successful Finish it finds
// nothing to remove.
WebExport::~WebExport() {
  Abandon();
}

namespace {

// For a target "pages" the folder being written is named like ".pages.partial-AbC123", and an
// earlier export moved aside ".pages.partial-AbC123-earlier". RemoveLeftovers recognises both by
// these parts, so Begin, Finish and it must agree on them.
constexpr std::string_view kPartialMark = ".partial-";
constexpr std::string_view kEarlierMark = "-earlier";
constexpr size_t kPartialSuffix = 6;  // mkdtemp's XXXXXX

// A folder held by a running export (its own or another program's) stays
// locked while it is written; -1 when it is free.
int LockFolder(const fs::path& folder) {
  // Gives the descriptor that holds the lock, which the caller must close, or -1 when the folder
  // cannot be opened or another descriptor holds its lock. The system drops the lock when its
  // holder dies, which is how a dead export's folder is told from a running one's.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What an export that died left beside `target`: its partial folder goes;
// an earlier export it had moved aside goes back in place when the place is
// empty, else it goes too. Folders of exports still running are left alone.
void RemoveLeftovers(const fs::path& parent, const fs::path& target) {
  const std::string prefix = "." + target.filename().string() + std::string(kPartialMark);
  // Cleaning up is best effort: the codes collected here are never reported, and a folder that
  // cannot be removed does not stop the new export.
  std::error_code failed;
  std::vector<fs::path> partial, earlier;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent, failed)) {
    const std::string name = entry.path().filename().string();
    // is_directory follows links, so links are ruled out separately. Matches are only collected
    // here, and the parent folder is changed after the walk.
    if (!name.starts_with(prefix) || !entry.is_directory(failed) || entry.is_symlink(failed))
      continue;
    // With the target "pages" the prefix has 15 characters: ".pages.partial-AbC123" leaves 6, a
    // partial folder, and with "-earlier" it leaves 6 + 8 = 14. Names of other lengths are left
    // alone.
    const size_t rest = name.size() - prefix.size();
    if (rest == kPartialSuffix) partial.push_back(entry.path());
    if (rest == kPartialSuffix + kEarlierMark.size() && name.ends_with(kEarlierMark))
      earlier.push_back(entry.path());
  }
  std::vector<std::string> running;
  for (const fs::path& folder : partial) {
    const int lock = LockFolder(folder);
    if (lock < 0) {
      running.push_back(folder.string());
      continue;
    }
    // The lock is kept until the folder is gone, so no other export can take it while it is being
    // emptied.
    fs::remove_all(folder, failed);
    close(lock);
  }
  for (const fs::path& folder : earlier) {
    // Without its ending, the name is that of the partial folder it belongs to. If that export is
    // still running, it may need the earlier folder to put back, so it is left. This is why the
    // partial folders are dealt with first.
    const std::string owner =
        folder.string().substr(0, folder.string().size() - kEarlierMark.size());
    if (std::find(running.begin(), running.end(), owner) != running.end()) continue;
    // The status of the link itself is asked for, so even a link that leads nowhere counts as
    // something in the place.
    if (!fs::exists(fs::symlink_status(target))) {
      fs::rename(folder, target, failed);
    } else {
      fs::remove_all(folder, failed);
    }
  }
}

}  // namespace

bool WebExport::Begin(const fs::path& target, std::string& error) {
  // Lets one object be used for another export: a folder still being written is removed before the
  // state is reset.
  Abandon();
  target_ = target;
  pages_.clear();
  numbers_.clear();
  fs::path parent = target.parent_path();
  // A bare name such as "pages" has no parent path and means the current folder.
  if (parent.empty()) parent = ".";
  // A path ending in a slash has no last name to build the partial folder's name from.
  if (target.filename().empty()) {
    error = "A folder cannot be made in " + parent.string() + ".";
    return false;
  }
  RemoveLeftovers(parent, target);
  // Another program clearing leftovers may take a folder just made, before
  // it is locked: then another is made.
  for (int attempt = 0; attempt < 3 && lock_ < 0; ++attempt) {
    // Made beside the target because a rename works only within one file system.
    std::string name =
        (parent / ("." + target.filename().string() + std::string(kPartialMark) + "XXXXXX"))
            .string();
    // mkdtemp fills in the X's within the string itself, so `name` afterwards holds the real path.
    // If it fails, trying again is not attempted.
    if (mkdtemp(name.data()) == nullptr) break;
    partial_ = name;
    lock_ = LockFolder(partial_);
  }
  if (lock_ < 0) {
    // Forgets a folder whose lock was not obtained, so that Abandon does not remove what this
    // export does not hold.
    partial_.clear();
    error = "A folder cannot be made in " + parent.string() + ".";
    return false;
  }
  std::error_code failed;
  fs::create_directory(partial_ / kRecordingsFolder, failed);
  if (failed) {
    error = "A folder cannot be made in " + partial_.string() + ".";
    Abandon();
    return false;
  }
  return true;
}

bool WebExport::Write(const ExchangeRecording& recording, std::string& error) {
  const int32_t number = recording.record.reference_number;
  // The count before the increment is passed on: the first recording numbered 5 gets 0 and
  // "5.html", the next gets 1 and "5-2.html".
  const std::string page = PageName(number, numbers_[number]++);
  // Added before anything is written, so after a false return the name is listed without a
  // finished page; the export should then be abandoned, not continued.
  pages_.push_back(page);
  // The data folder's cover, under the page's own name.
  std::string cover;
  const fs::path stored = covers::CoverOf(number);
  if (!stored.empty()) {
    // The page's stem keeps covers apart when numbers repeat: "5-2.html" with a stored .jpg gives
    // "covers/5-2.jpg".
    cover = std::string(kCoversFolder) + "/" + fs::path(page).stem().string() +
            stored.extension().string();
    std::error_code failed;
    // Made when the first cover turns up, so an export without covers has no such folder; one that
    // exists already is no error.
    fs::create_directories(partial_ / kCoversFolder, failed);
    if (!failed)
      fs::copy_file(stored, partial_ / cover, fs::copy_options::overwrite_existing, failed);
    if (failed) {
      error = "The cover " + stored.string() + " cannot be copied: " + failed.message() + ".";
      return false;
    }
  }
  return WriteFile(partial_ / kRecordingsFolder / page, RecordingPage(recording, cover), error);
}

bool WebExport::Finish(const exchange::ExchangeCatalogue& catalogue, std::string& error) {
  // Nothing was begun, or it is already finished or abandoned: false, with `error` left as it was.
  if (partial_.empty()) return false;
  if (!WriteFile(partial_ / kStyleName, StyleSheet(), error) ||
      !WriteFile(partial_ / kIndexName, IndexPage(catalogue, pages_), error)) {
    return false;
  }
  std::error_code failed;
  fs::path earlier;
  // Links are not followed, so a link at the target is refused even when it leads to an earlier
  // export.
  if (fs::exists(fs::symlink_status(target_))) {
    // A folder passes when it is empty or its index carries the generator mark. If emptiness
    // cannot be determined, the mark alone decides.
    if (!fs::is_directory(fs::symlink_status(target_)) ||
        (!fs::is_empty(target_, failed) && !EarlierExport(target_))) {
      error = target_.string() +
              " exists already and is no folder of these pages: choose a new name for the folder.";
      return false;
    }
    // Moved aside first, so that the place is never without a whole folder
    // for longer than between two renames.
    earlier = partial_.string() + std::string(kEarlierMark);
    fs::rename(target_, earlier, failed);
    if (failed) {
      error = target_.string() + " cannot be replaced: " + failed.message() + ".";
      return false;
    }
  }
  fs::rename(partial_, target_, failed);
  if (failed) {
    error = target_.string() + " cannot be written: " + failed.message() + ".";
    // Puts the earlier export back after the failed swap. This reuses `failed`, so the message has
    // to be composed before it.
    if (!earlier.empty()) fs::rename(earlier, target_, failed);
    return false;
  }
  // The folder now bears the target's name, so the partial path is forgotten and Abandon has
  // nothing to delete.
  partial_.clear();
  // A failure here does not undo the export, as the new pages are in place; the next Begin for the
  // same target tries the removal again.
  if (!earlier.empty()) fs::remove_all(earlier, failed);
  Unlock();
  return true;
}

void WebExport::Abandon() {
  if (partial_.empty()) return;
  std::error_code ignored;
  // Removed while still locked, so another export's clean-up leaves it alone meanwhile. Errors are
  // ignored, and the path is forgotten either way.
  fs::remove_all(partial_, ignored);
  partial_.clear();
  Unlock();
}

void WebExport::Unlock() {
  // Closing the descriptor releases the lock. Resetting it to -1 keeps a second call from closing
  // a number the system may have given to another file.
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
}

}  // namespace songloft::app::web
