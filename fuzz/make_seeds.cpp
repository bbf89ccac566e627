// Writes the seed corpora of the fuzz targets under the directory named
// (fuzz/corpus): page files made by the engine itself (empty, small, with
// several tables, a deep tree, an unfinished commit), pictures with texts,
// text files and environment files. Run again after a change of the page
// file's format: `make_seeds fuzz/corpus`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "fuzz/FuzzSupport.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"

using namespace songloft;
namespace op = driver::op;

namespace {

// Makes page files by running the engine on scratch files and copies their bytes into the corpus,
// then adds literal texts for the other targets. Table ties one record buffer to one block and
// calls the page-file dispatcher directly, without Perform or the driver registry. Its destructor
// closes the table, so the seed functions let each Table go out of scope before they read the file
// back. main sets the transaction file path before the first engine call.
struct Table {
  fuzz::AlbumRecord record{};
  driver::FileControlBlock block;
  explicit Table(const std::string& name) { fuzz::DeclareAlbums(block, record, name); }
  // Close is sent only while driver state exists; a Table whose state was dropped by hand skips
  // it. Unregistering a block that is no longer listed does nothing.
  ~Table() {
    if (block.state) Call(op::kClose);
    driver::UnregisterOpenFile(&block);
  }
  int32_t Call(int32_t code, driver::Arguments arguments = {}) {
    return storage::PageFileDispatch(code, block, arguments).value;
  }
  // Fills the record and memo entirely from its arguments, so repeated runs add the same data. The
  // resize pads a short title with spaces and cuts one over 28 bytes; no terminator is stored.
  void Add(int32_t id, const std::string& title, size_t memo_length) {
    record.id = id;
    std::string padded = title;
    padded.resize(sizeof record.title, ' ');
    std::copy(padded.begin(), padded.end(), record.title);
    // The unsigned factor makes the product wrap modulo 2^32 instead of overflowing a signed int:
    // id 1 gives 2654435761, id 2 gives 1013904226.
    record.check = static_cast<uint32_t>(id * 2654435761u);
    // The whole buffer is blanked first, or the tail of a longer previous memo would remain.
    // Letters then start at a place set by the id: id 1 begins with 'b' and reaches 'a' at index
    // 25.
    block.memos[0].buffer.assign(300, ' ');
    for (size_t i = 0; i < memo_length && i < 300; ++i) {
      block.memos[0].buffer[i] = static_cast<char>('a' + (id + i) % 26);
    }
    Call(op::kAdd);
  }
};

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Makes a page file with `tables` (empty name: the unnamed table), each
// holding `records` records, and copies it into the corpus.
void PageFileSeed(const std::filesystem::path& corpus, const std::string& seed,
                  const std::vector<std::string>& tables, int records, size_t memo_length) {
  const std::string file = fuzz::ScratchDirectory() + "/" + seed + ".PGF";
  for (const std::string& name : tables) {
    // Each named table lives in the same file, addressed as for example three-tables.PGF\!ALBUMS.
    // The Table is closed at the end of each pass, before the next one opens the file.
    Table table(name.empty() ? file : file + "\\!" + name);
    table.Call(op::kCreate);
    table.Call(op::kOpen, {0x42});
    for (int id = 1; id <= records; ++id) {
      // Titles repeat in larger seeds, which exercises the duplicate TITLE key: ids 1 and 35 both
      // give "Blue Train 1". Memo lengths cycle too; with memo_length 100, ids 1, 2 and 3 get 100,
      // 200 and 0 letters.
      table.Add(id, (id % 3 ? "Blue Train " : "kind of blue ") + std::to_string(id % 17),
                memo_length * static_cast<size_t>(id % 3));
    }
    // Looks up id 2 through key 1 and deletes it, so these seeds also hold a table that has lost a
    // record.
    if (records > 2) {
      table.record.id = 2;
      table.Call(op::kGetByKey, {1});
      table.Call(op::kDelete);
    }
  }
  Put(corpus / seed, Bytes(file));
  std::filesystem::remove(file);
}

// A file whose last commit stopped after its decision point: the pending
// area still holds the pages. The cut is moved along the commit's writes
// until the file on disk shows it.
void UnfinishedCommitSeed(const std::filesystem::path& corpus) {
  const std::string file = fuzz::ScratchDirectory() + "/unfinished.PGF";
  for (int64_t cut = 1; cut < 64; ++cut) {
    // Each attempt starts from a fresh file, so nothing from the previous cut carries over.
    std::filesystem::remove(file);
    {
      // Destruction runs in reverse: the table goes first, while the fault-injecting file system
      // still exists.
      os::FaultInjectingFileSystem faults;
      os::ScopedFileSystem installed(faults);
      Table table(file);
      table.Call(op::kCreate);
      table.Call(op::kOpen, {0x42});
      for (int id = 1; id <= 12; ++id) table.Add(id, "Take " + std::to_string(id), 40);
      faults.Reset();
      // Armed only after the twelve complete adds, so the crash falls in the thirteenth.
      faults.CrashAt(os::FaultOperation::kWrite, cut);
      table.Add(13, "Interrupted", 120);
      // The program died: its state goes without a close.
      table.block.state.reset();
      driver::UnregisterOpenFile(&table.block);
    }
    const storage::FileCheckReport report = storage::CheckPageFile(file);
    // The first cut that meets both conditions is kept. If none of the 63 does, no seed is
    // written.
    if (report.Sound() && report.unfinished_commit) {
      Put(corpus / "unfinished-commit", Bytes(file));
      break;
    }
  }
  std::filesystem::remove(file);
}

void TextSeeds(const std::filesystem::path& corpus,
               const std::vector<std::pair<std::string, std::string>>& seeds) {
  std::filesystem::create_directories(corpus);
  for (const auto& [name, bytes] : seeds) Put(corpus / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus directory>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  const std::filesystem::path pagefile = root / "pagefile";
  // Put does not create directories, so this one must exist before the first page file is copied;
  // TextSeeds makes its own.
  std::filesystem::create_directories(pagefile);
  storage::SetTransactionFilePath(fuzz::ScratchDirectory() + "/seeds.tcf");
  PageFileSeed(pagefile, "empty-table", {""}, 0, 0);
  PageFileSeed(pagefile, "small-table", {""}, 6, 30);
  PageFileSeed(pagefile, "three-tables", {"", "ALBUMS", "EXTRA"}, 4, 10);
  PageFileSeed(pagefile, "deep-tree", {""}, 160, 100);
  UnfinishedCommitSeed(pagefile);

  const char selector_integer = 0, selector_real = 1, selector_text = 2, selector_decimal = 3;
  // An input is one selector byte, the picture, a newline and the text: "number" becomes byte 3,
  // then "@n_6", a newline and "-1234", 11 bytes in all.
  auto picture = [](char selector, const std::string& format, const std::string& text) {
    return std::string(1, selector) + format + "\n" + text;
  };
  TextSeeds(root / "picture",
            {{"string", picture(selector_text, "@s20", "Kind of Blue")},
             {"number", picture(selector_decimal, "@n_6", "-1234")},
             {"number-places", picture(selector_decimal, "@n-10.2", "3.14159")},
             {"currency", picture(selector_decimal, "@n$12.2~ CR~", "-98765.4")},
             {"exponent", picture(selector_real, "@e12.4", "\x1f\x85\xebQ\xb8\x1e\t@")},
             {"pattern", picture(selector_text, "@p(###) ###-####p", "5551234567")},
             {"key-in", picture(selector_text, "@k###-@@k", "123-AB")},
             {"date", picture(selector_integer, "@d4", "\x10\x8e\x01\x00")},
             {"date-text", picture(selector_text, "@d6", "12/25/1999")},
             {"time", picture(selector_integer, "@t4", "\x40\x42\x0f\x00")},
             {"time-text", picture(selector_text, "@t3", "11:45PM")},
             {"empty-picture", picture(selector_text, "", "-12.5e3")},
             {"invalid", picture(selector_text, "@q9", "x")}});
  // Each input opens with two raw bytes, built with an explicit length because a plain literal
  // would end at the zero in "\x50\x00". "after" is a separate literal since its 'a' would
  // otherwise be read as part of the \x1a escape.
  TextSeeds(root / "text_driver",
            {{"readme", std::string("\x50\x00", 2) + "Welcome\r\nto the\tcatalogue\r\n\r\nEnd\r\n"},
             {"unix-lines", std::string("\x10\x01", 2) + "one\ntwo\tthree\nfour"},
             {"end-of-file", std::string("\x20\x04", 2) + "before\r\n\x1a" + "after\r\n"},
             {"long-line", std::string("\x05\x03", 2) + std::string(300, 'x') + "\r\nshort\r\n"},
             {"quick-scan", std::string("\x40\x05", 2) + "a\r\nb\r\nc\r\n"}});
  // Together these cover both line endings, a name set twice, a list of just three months, bytes
  // above 0x7F, doubled quotes and an entry placed after a 0x1A byte.
  TextSeeds(root / "environment",
            {{"months",
              "ZELMONTH=Januar,Februar,Maerz,April,Mai,Juni,Juli,August,September,"
              "Oktober,November,Dezember\r\nZELMON=Jan,Feb,Mar\r\n"},
             {"clock", "ZELAMPM=vorm,nachm\r\nZELAMPM=WINDOWS\r\n"},
             {"tables", "ZELCASE=A\xC9\xC0,b\xE9\xE0\nZELCOLSEQ=ba,c\nZELCHARSET=ANSI\n"},
             {"texts",
              "ZELBUTTON=\"&Ja\" \"&Nein\" \"\"\"Quoted\"\"\"\nZELMSG3=Fehler\n"
              "ZELDIGRAPH=AE,Ae\n\x1aZELMON=ignored\n"}});
  std::printf("seeds written under %s\n", root.string().c_str());
  return 0;
}
