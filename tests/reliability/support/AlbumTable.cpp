// The harnesses' table and its readers.
#include "support/AlbumTable.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "storage/PageFile.h"

namespace songloft::reliability {

namespace op = driver::op;

namespace {

// FNV-1a hash: each byte is xored in, then multiplied, and the uint32_t wrap-around is part of the
// result. Lengths are not mixed in, so both callers pass the title at its full field width, which
// fixes where the memo's bytes begin.
uint32_t CheckValue(int32_t id, const char* title, size_t title_length, const std::string& memo) {
  uint32_t hash = 2166136261u;
  auto mix = [&hash](const void* bytes, size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i) hash = (hash ^ p[i]) * 16777619u;
  };
  mix(&id, sizeof id);
  mix(title, title_length);
  mix(memo.data(), memo.size());
  return hash;
}

// Strips blanks and zero bytes from the end only, so "Abba  " gives "Abba" and an all-blank field
// gives "". Trailing blanks of a stored text therefore do not survive a round trip.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

// Memos appear by length only, to keep failure messages short: {7: "Abba", 5-byte memo} gives "1
// records: 7=Abba/5".
std::string Describe(const AlbumContents& contents) {
  std::string text = std::to_string(contents.size()) + " records:";
  for (const auto& [id, album] : contents) {
    text += " " + std::to_string(id) + "=" + album.title + "/" + std::to_string(album.memo.size());
  }
  return text;
}

AlbumTable::AlbumTable(std::string name) {
  fuzz::DeclareAlbums(block, record, name);
}

AlbumTable::~AlbumTable() {
  // A nonzero state is taken as still open, so a test that returned early still closes its table
  // before the block is unregistered and destroyed.
  if (block.state) Call(op::kClose);
  driver::UnregisterOpenFile(&block);
}

int32_t AlbumTable::Call(int32_t code, driver::Arguments arguments) {
  return storage::PageFileDispatch(code, block, arguments).value;
}

int32_t AlbumTable::CallWithText(int32_t code, const std::string& text,
                                 driver::Arguments arguments) {
  // The text has to be pushed before the dispatch, since it is not among the arguments passed
  // there.
  driver::PushText(text);
  return storage::PageFileDispatch(code, block, arguments).value;
}

int32_t AlbumTable::Create() {
  Call(op::kCreate);
  return driver::LastError();
}

int32_t AlbumTable::Open(int32_t mode) {
  Call(op::kOpen, {mode});
  return driver::LastError();
}

int32_t AlbumTable::Close() {
  Call(op::kClose);
  return driver::LastError();
}

void AlbumTable::Set(int32_t id, const StoredAlbum& album) {
  record.id = id;
  // The whole field is blanked first, so a shorter title leaves nothing of the previous one
  // behind; a longer one is cut at the field's size.
  std::memset(record.title, ' ', sizeof record.title);
  std::memcpy(record.title, album.title.data(), std::min(album.title.size(), sizeof record.title));
  std::string& memo = block.memos[0].buffer;
  memo.assign(kMemoSize, ' ');
  // The memo keeps exactly kMemoSize bytes: a 5-byte text replaces 5 blanks and leaves 295, while
  // a 400-byte text replaces all 300 with its first 300.
  memo.replace(0, std::min<size_t>(album.memo.size(), kMemoSize), album.memo, 0, kMemoSize);
  // Computed last, from the padded title and the trimmed memo. Whole() must use the same forms, or
  // intact records would be reported as torn.
  record.check = CheckValue(id, record.title, sizeof record.title, Trimmed(memo));
}

StoredAlbum AlbumTable::Current() const {
  return StoredAlbum{Trimmed(std::string(record.title, sizeof record.title)),
                     Trimmed(block.memos[0].buffer)};
}

bool AlbumTable::Whole() const {
  return record.check ==
         CheckValue(record.id, record.title, sizeof record.title, Trimmed(block.memos[0].buffer));
}

int32_t AlbumTable::Add(int32_t id, const StoredAlbum& album) {
  Set(id, album);
  Call(op::kAdd);
  return driver::LastError();
}

int32_t AlbumTable::GetById(int32_t id, bool hold) {
  if (hold) Call(op::kHold);
  // The key value is taken from the record buffer, so the id goes in before the read.
  record.id = id;
  Call(op::kGetByKey, {kKeyById});
  return driver::LastError();
}

int32_t AlbumTable::PutCurrent(const StoredAlbum& album) {
  // Keeps the id already in the buffer, so the record to change must have been read first.
  Set(record.id, album);
  Call(op::kPut);
  return driver::LastError();
}

int32_t AlbumTable::DeleteById(int32_t id) {
  if (int32_t error = GetById(id); error != 0) return error;
  Call(op::kDelete);
  return driver::LastError();
}

std::string ReadContents(AlbumTable& table, AlbumContents* contents) {
  contents->clear();
  // Record order gives the contents.
  driver::ClearError();
  table.Call(op::kSetFile);
  if (driver::LastError() != 0) return "set file: error " + std::to_string(driver::LastError());
  for (;;) {
    table.Call(op::kNext);
    const int32_t error = driver::LastError();
    // Running past the last record is the normal end of the scan; other errors are reported.
    if (error == driver::error::kRecordNotAvailable) break;
    if (error != 0) return "next in record order: error " + std::to_string(error);
    if (!table.Whole()) return "torn record " + std::to_string(table.record.id);
    if (!contents->emplace(table.record.id, table.Current()).second) {
      return "record " + std::to_string(table.record.id) + " twice";
    }
  }
  // Each key order must list the same records, in order.
  for (int32_t key : {kKeyById, kKeyByTitle}) {
    // The previous scan ended by posting kRecordNotAvailable, which must not carry over into this
    // one.
    driver::ClearError();
    table.Call(op::kSetKey, {key});
    AlbumContents seen;
    std::string previous_title;
    int32_t previous_id = INT32_MIN;
    for (;;) {
      table.Call(op::kNext);
      const int32_t error = driver::LastError();
      if (error == driver::error::kRecordNotAvailable) break;
      if (error != 0) {
        return "next in key " + std::to_string(key) + ": error " + std::to_string(error);
      }
      if (!table.Whole()) return "torn record in key order " + std::to_string(table.record.id);
      StoredAlbum album = table.Current();
      // The ID key is unique, so an equal id is as wrong as a smaller one.
      if (key == kKeyById && table.record.id <= previous_id) return "ID key out of order";
      std::string folded = album.title;
      for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Titles are compared in upper case and may repeat: "abba" followed by "ABBA" passes,
      // "Beatles" followed by "abba" does not.
      if (key == kKeyByTitle && folded < previous_title) return "TITLE key out of order";
      previous_id = table.record.id;
      previous_title = folded;
      seen.emplace(table.record.id, album);
    }
    // Catches records missing from the key, extra ones, and ones whose title or memo differs from
    // the first scan.
    if (seen != *contents) {
      return "key " + std::to_string(key) + " lists " + Describe(seen) + " but the records are " +
             Describe(*contents);
    }
  }
  // Leaves no end-of-scan error behind for a caller that checks LastError() next.
  driver::ClearError();
  return "";
}

std::string ReopenAndRead(const std::string& name, AlbumContents* contents) {
  AlbumTable table(name);
  driver::ClearError();
  if (int32_t error = table.Open(); error != 0) {
    return name + ": open: error " + std::to_string(error);
  }
  std::string problem = ReadContents(table, contents);
  // A failed close is reported only when reading found nothing, so the earlier problem is not
  // overwritten.
  if (int32_t error = table.Close(); error != 0 && problem.empty()) {
    problem = "close: error " + std::to_string(error);
  }
  return problem.empty() ? "" : name + ": " + problem;
}

std::string VerifyFile(const std::string& path) {
  storage::FileCheckReport report = storage::CheckPageFile(path);
  std::string text;
  if (!report.readable) text = path + ": not a readable page file. ";
  for (const std::string& finding : report.findings) text += path + ": " + finding + ". ";
  return text;
}

ScratchDirectory::ScratchDirectory(const std::string& purpose) {
  static std::atomic<int> counter{0};
  previous_ = std::filesystem::current_path();
  // Memory-backed when the machine has it: the harnesses flush thousands of
  // times, and what they prove does not depend on the disk.
  std::error_code absent;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", absent)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  // The process id separates concurrent processes, and the counter separates directories within
  // one process.
  path_ = base / ("songloft-" + purpose + "-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter++));
  // A directory of the same name may remain from an earlier process with this id.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  // Resolving the path needs an existing directory, so it follows the creation.
  path_ = std::filesystem::canonical(path_);
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The working directory belongs to the whole process, so it is restored before the scratch one
  // is removed. Nested objects must end in reverse order. The error_code overloads keep file
  // system errors from throwing out of the destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

int ReliabilityScale() {
  const char* text = std::getenv("SONGLOFT_RELIABILITY_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  // Text that is not a number reads as 0, so "abc", "0" and "-3" all give 1, while "8" gives 8.
  return scale < 1 ? 1 : scale;
}

}  // namespace songloft::reliability
