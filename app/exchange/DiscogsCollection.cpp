// Reading a Discogs collection (see DiscogsCollection.h).
#include "app/exchange/DiscogsCollection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "app/exchange/ExchangeFields.h"
#include "values/Csv.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

// These values index kColumnNames, the cells of a row and the list of file positions. They say
// nothing about where a column stands in the file, which is looked up in the header.
enum Column {
  kCatalogNumber,
  kArtist,
  kTitle,
  kLabel,
  kFormat,
  kRating,
  kReleased,
  kReleaseId,
  kFolder,
  kDateAdded,
  kMediaCondition,
  kSleeveCondition,
  kCollectionNotes,
  kColumnCount
};

// Must follow the order of Column. The header is compared with these exactly, capitals and blanks
// included. An enumerator added without a name here still compiles and leaves the last name empty.
constexpr std::array<std::string_view, kColumnCount> kColumnNames = {"Catalog#",
                                                                     "Artist",
                                                                     "Title",
                                                                     "Label",
                                                                     "Format",
                                                                     "Rating",
                                                                     "Released",
                                                                     "release_id",
                                                                     "CollectionFolder",
                                                                     "Date Added",
                                                                     "Collection Media Condition",
                                                                     "Collection Sleeve Condition",
                                                                     "Collection Notes"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Takes off blanks and tabs only; line breaks at the ends stay. A text of nothing but blanks gives
// an empty one.
std::string Trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(begin, end - begin));
}

// Discogs format words and the choice each points to, the more telling
// first: a CD single is a CD SINGLE before it is a CD.
struct FormatWord {
  // Has to be in capitals, since it is compared with words that have passed through Upper.
  std::string_view word;
  std::string_view choice;
};
// Consulted only when the text also names a compact disc, so a 7" single does not become a CD
// SINGLE.
constexpr FormatWord kSingleWords[] = {{"SINGLE", "CD SINGLE"}, {"MAXI", "CD SINGLE"}};
// The order of this table decides, not the order of the words in the text: "CD, LP" gives ALBUM,
// because LP stands above CD.
constexpr FormatWord kFormatWords[] = {{"LASERDISC", "LASER DISC"},
                                       {"MINIDISC", "MINI DISC"},
                                       {"CDI", "CDI"},
                                       {"DCC", "DCC"},
                                       {"REEL", "REEL"},
                                       {"CASS", "CASSETTE"},
                                       {"CASSETTE", "CASSETTE"},
                                       {"VINYL", "ALBUM"},
                                       {"LP", "ALBUM"},
                                       {"SHELLAC", "ALBUM"},
                                       {"FLEXI", "ALBUM"},
                                       {"LATHE", "ALBUM"},
                                       {"12\"", "ALBUM"},
                                       {"10\"", "ALBUM"},
                                       {"7\"", "ALBUM"},
                                       {"CD", "CD"},
                                       {"CDR", "CD"},
                                       {"SACD", "CD"},
                                       {"HYBRID", "CD"},
                                       {"HDCD", "CD"}};

// The words of a format text: split at commas, blanks and hyphens, without
// "×" counts
// ("2×LP" is LP).
std::vector<std::string> FormatWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  const auto flush = [&] {
    // A leading count such as "2x" or "2×" is no part of the word.
    size_t at = 0;
    while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at]))) ++at;
    if (at > 0 && at < word.size() && (word[at] == 'X' || word[at] == 'x')) word.erase(0, at + 1);
    if (at > 0 && word.compare(at, 2, "\xC3\x97") == 0) word.erase(0, at + 2);
    // Separators in a row produce empty words, which are dropped: in "CD, Album" the blank after
    // the comma ends a word with nothing in it.
    if (!word.empty()) words.push_back(Upper(word));
    word.clear();
  };
  for (char c : text) {
    // Slashes and round brackets end a word too, so "CD/DVD" yields CD and DVD.
    if (c == ',' || c == ' ' || c == '/' || c == '-' || c == '(' || c == ')') {
      flush();
    } else {
      word.push_back(c);
    }
  }
  // The last word has no separator behind it to end it.
  flush();
  return words;
}

// Looks for a known number directly before RPM: "LP, Album, 45 RPM" becomes LP, ALBUM, 45, RPM and
// gives "45 RPM". Without such a pair the speed is blank. Writing the bound as i + 1 keeps an
// empty list from wrapping around.
std::string_view SpeedOf(const std::vector<std::string>& words) {
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i + 1] != "RPM") continue;
    if (words[i] == "33") return "33 RPM";
    if (words[i] == "45") return "45 RPM";
    if (words[i] == "78") return "78 RPM";
  }
  return "";
}

// On a match `category` is the program's own spelling of the choice, not the folder's. It is left
// untouched when the result is false.
bool NamesCategory(std::string_view folder, std::string_view& category) {
  const std::string upper = Upper(Trimmed(folder));
  for (std::string_view choice : kCategoryChoices) {
    if (upper == choice) {
      category = choice;
      return true;
    }
  }
  return false;
}

// Turns one row at a time into a recording, collecting in notes_ whatever the record's fields
// cannot hold. One reader serves all rows of a file, as Read starts both the recording and the
// notes afresh.
class RowReader {
 public:
  RowReader(const std::vector<std::string>& header, const std::vector<size_t>& columns)
      : header_(header), columns_(columns) {}

  // Empty when read, else why not.
  std::string Read(const std::vector<std::string>& row, ExchangeRecording& recording) {
    recording = BlankRecording();
    notes_.clear();
    std::array<std::string, kColumnCount> cells;
    for (size_t c = 0; c < kColumnCount; ++c) {
      // The position is not checked against the row, so Read may only be given rows as wide as the
      // header; ReadDiscogsCollection sorts out the others first.
      std::optional<std::string> windows = values::Utf8ToWindowsReplacing(row[columns_[c]]);
      if (!windows) return std::string(kColumnNames[c]) + " is no UTF-8 text";
      if (windows->find('\0') != std::string::npos)
        return std::string(kColumnNames[c]) + " holds a zero byte";
      cells[c] = Trimmed(*windows);
    }
    RecordingsRecord& record = recording.record;
    // The title is the one cell a row must have; artist, label and catalogue number may be blank.
    if (cells[kTitle].empty()) return "the recording has no Title";
    const std::string artist = WithoutNamesakeNumbers(cells[kArtist]);
    const std::string label = WithoutNamesakeNumbers(cells[kLabel]);
    // Texts too long for their fields are noted first, which puts them at the front of the notes,
    // the part that survives the cut at the end of Read.
    Fit(record.title, cells[kTitle], kTitle);
    Fit(record.artist, artist, kArtist);
    Fit(record.label, label, kLabel);
    Fit(record.recording_number, cells[kCatalogNumber], kCatalogNumber);

    const std::string& added = cells[kDateAdded];
    if (!added.empty()) {
      const int32_t serial = SerialOfIsoDate(std::string_view(added).substr(0, 10));
      // The order of the two tests matters: substr(10) throws on a text shorter than ten
      // characters, and is reached only when the start has passed as a date. "2021-03-04 10:20:30"
      // splits into the date and " 10:20:30".
      if (serial < 0 || !WellFormedTime(std::string_view(added).substr(10))) {
        return "Date Added \"" + added + "\" is no date and time (YYYY-MM-DD hh:mm:ss)";
      }
      record.purchase_date = serial;
    }

    const std::string_view format = NearestFormat(cells[kFormat]);
    AssignText(record.format, format);
    AssignText(record.speed, SpeedOf(FormatWords(cells[kFormat])));
    // The nearest choice loses detail, so the full format text is noted even when a choice was
    // found.
    if (!cells[kFormat].empty()) Note(kFormat, cells[kFormat]);
    std::string_view category;
    const bool folder_is_category = NamesCategory(cells[kFolder], category);
    if (folder_is_category) AssignText(record.category, category);
    for (Column c : {kRating, kReleased, kReleaseId, kFolder, kMediaCondition, kSleeveCondition,
                     kCollectionNotes}) {
      // A folder that became the category is already stored in its field; any other folder name
      // goes into the notes.
      if (c == kFolder && folder_is_category) continue;
      if (c == kReleased && (cells[c] == "0" || cells[c].empty())) continue;
      if (!cells[c].empty()) Note(c, cells[c]);
    }
    // Columns outside the known set are kept as notes under their own header names. A second
    // column with a known name lands here as well, because only the first is listed in columns_.
    for (size_t extra = 0; extra < row.size(); ++extra) {
      if (std::find(columns_.begin(), columns_.end(), extra) != columns_.end()) continue;
      std::optional<std::string> windows = values::Utf8ToWindowsReplacing(row[extra]);
      if (!windows) return "the column " + header_[extra] + " is no UTF-8 text";
      if (windows->find('\0') != std::string::npos)
        return "the column " + header_[extra] + " holds a zero byte";
      const std::string value = Trimmed(*windows);
      std::optional<std::string> name = values::Utf8ToWindowsReplacing(header_[extra]);
      if (!value.empty()) AddNote(name.value_or("?"), value);
    }
    // Cuts from the end, so when the notes are too long the extra columns are lost first.
    recording.notes = notes_.substr(0, kRecordingNotesSize);
    return {};
  }

 private:
  // " hh:mm:ss", or as ISO 8601 writes it "Thh:mm:ss" with an optional
  // zone ("Z", "+hh:mm" or "-hh:mm"); only the date is kept.
  static bool WellFormedTime(std::string_view rest) {
    if (rest.empty()) return true;
    // The length test guards both substr and the rest[0] used below. A blank or T followed by
    // hh:mm:ss makes exactly nine characters.
    if (rest.size() < 9 || !SecondsOfTimeOfDay(rest.substr(1, 8))) return false;
    if (rest[0] == ' ') return rest.size() == 9;
    if (rest[0] != 'T') return false;
    const std::string_view zone = rest.substr(9);
    if (zone.empty() || zone == "Z") return true;
    // For "T10:20:30+02:00" the zone is the six characters "+02:00", with its colon at index 3 and
    // digits at 1, 2, 4 and 5.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
    for (size_t i : {1, 2, 4, 5}) {
      if (!std::isdigit(static_cast<unsigned char>(zone[i]))) return false;
    }
    return true;
  }
  // Despite the name it returns no count of seconds, only whether the text is a time of day.
  static bool SecondsOfTimeOfDay(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (size_t i : {0, 1, 3, 4, 6, 7}) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    const int seconds = (text[6] - '0') * 10 + (text[7] - '0');
    // 23:59:59 is the last time accepted; 24:00:00 and a seconds value of 60 are refused.
    return hours < 24 && minutes < 60 && seconds < 60;
  }

  // N is deduced from the record's array, so the limit follows the field's declaration. A text of
  // exactly N bytes still counts as fitting; a longer one is also noted whole.
  template <size_t N>
  void Fit(char (&field)[N], const std::string& text, Column column) {
    AssignText(field, text);
    if (text.size() > N) Note(column, text);
  }
  void Note(Column column, const std::string& value) {
    AddNote(values::Utf8ToWindowsReplacing(header_[columns_[column]]).value_or(""), value);
  }
  void AddNote(const std::string& name, const std::string& value) {
    if (!notes_.empty()) notes_ += "\n";
    notes_ += name + ": " + value;
  }

  // Both are references, so the header and the positions must outlive the reader and stay
  // unchanged while it is in use.
  const std::vector<std::string>& header_;
  const std::vector<size_t>& columns_;
  std::string notes_;
};

// Also true for a row without cells. Such rows are passed over silently instead of being listed as
// unread.
bool Blank(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(),
                     [](const std::string& cell) { return Trimmed(cell).empty(); });
}

}  // namespace

// Looks only at the start of the text, without parsing it, so the catalogue number must be the
// first column. ReadDiscogsCollection is looser there, taking the columns in any order, but
// stricter in demanding all of them.
bool LooksLikeDiscogsCollection(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (text.starts_with('"')) text.remove_prefix(1);
  return text.starts_with(kColumnNames[kCatalogNumber]);
}

// "CD, Single" gives CD SINGLE, while a 7" single gives ALBUM through the general table. Text with
// no known word gives an empty choice. The view returned points at constants, so it outlives the
// argument.
std::string_view NearestFormat(std::string_view discogs_format) {
  const std::vector<std::string> words = FormatWords(discogs_format);
  const auto has = [&](std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  };
  const bool compact_disc = has("CD") || has("CDR") || has("SACD") || has("HDCD");
  if (compact_disc) {
    for (const FormatWord& single : kSingleWords) {
      if (has(single.word)) return single.choice;
    }
  }
  for (const FormatWord& format : kFormatWords) {
    if (has(format.word)) return format.choice;
  }
  return "";
}

// Works on each part between ", " separately: "Echo (2), Nova" becomes "Echo, Nova", while "Echo
// (live)" stays as it is.
std::string WithoutNamesakeNumbers(std::string_view name) {
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t comma = name.find(", ", start);
    std::string_view part = name.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // " (" digits ")" at the end of the part.
    if (part.size() > 4 && part.back() == ')') {
      const size_t open = part.rfind(" (");
      // open + 3 < size demands at least one digit, since all_of is true for an empty range. For
      // "Echo (2)", open is 4 and the size 8, so 7 < 8 holds; for "Echo ()" 7 < 7 fails and the
      // brackets stay.
      if (open != std::string_view::npos && open + 3 < part.size() &&
          std::all_of(part.begin() + open + 2, part.end() - 1,
                      [](char c) { return c >= '0' && c <= '9'; })) {
        part = part.substr(0, open);
      }
    }
    result += part;
    if (comma == std::string_view::npos) break;
    result += ", ";
    start = comma + 2;
  }
  return result;
}

ImportDocument ReadDiscogsCollection(std::string_view text) {
  ImportDocument document;
  document.kind = "Discogs collection";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> lines;
  std::string problem;
  if (!values::ParseCsv(text, &rows, &problem, &lines)) {
    document.error = "The file cannot be read as CSV: " + problem + ".";
    return document;
  }
  if (rows.empty()) {
    document.error = "The file is empty.";
    return document;
  }
  // A reference into rows, which the reader goes on using; rows must not be changed until the last
  // one is read.
  const std::vector<std::string>& header = rows[0];
  std::vector<size_t> columns(kColumnCount);
  for (size_t c = 0; c < kColumnCount; ++c) {
    const auto found = std::find(header.begin(), header.end(), kColumnNames[c]);
    if (found == header.end()) {
      document.error = "The file is no Discogs collection: it has no column " +
                       std::string(kColumnNames[c]) + ".";
      return document;
    }
    columns[c] = static_cast<size_t>(found - header.begin());
  }
  RowReader reader(header, columns);
  for (size_t r = 1; r < rows.size(); ++r) {
    if (Blank(rows[r])) continue;
    // Besides reporting damaged rows, this gives the reader the width it relies on when it indexes
    // cells by header position.
    if (rows[r].size() != header.size()) {
      document.unread.push_back({lines[r], "the row has " + std::to_string(rows[r].size()) +
                                               " columns where the header has " +
                                               std::to_string(header.size())});
      continue;
    }
    ExchangeRecording recording;
    const std::string reason = reader.Read(rows[r], recording);
    // An empty reason means success. A recording that failed may be half filled, and is dropped
    // while the remaining rows are still read.
    if (reason.empty()) {
      document.catalogue.push_back(std::move(recording));
    } else {
      document.unread.push_back({lines[r], reason});
    }
  }
  return document;
}

}  // namespace songloft::app::exchange
