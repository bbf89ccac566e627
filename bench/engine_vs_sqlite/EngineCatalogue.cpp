// The engine side of the benchmark (see EngineCatalogue.h). Every operation
// goes through the dispatcher with its operation code, as the program's own.
#include "bench/engine_vs_sqlite/EngineCatalogue.h"

#include "app/catalogue/CatalogueFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/ErrorMessages.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"

namespace songloft::bench {
namespace {

namespace op = driver::op;

// Read and write, others may read and write: how the catalogue opens files.
constexpr int32_t kSharedReadWrite = 0x42;

// Keeps one recordings file behind the store interface, passing operation codes to driver::Perform
// on a single file block. The record buffer carries data both ways: a key goes in before a keyed
// read, the read fills it, and a put or delete then works on the record just read. Call turns a
// posted error into false and keeps its text for LastError. Create or Open must come before the
// other operations, and Begin settles which bracket Commit has to end.
class EngineCatalogue final : public CatalogueStore {
 public:
  EngineCatalogue() : file_(app::kRecordingsDeclaration) {}
  ~EngineCatalogue() override { Close(); }

  std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) const override {
    return {folder / "RECORDINGS.PGF"};
  }

  // Removes what an earlier run left, so that the timed adds start from an empty file. A file that
  // is not there is no error here; a create that fails still is.
  bool Create(const std::filesystem::path& folder) override {
    if (!Close()) return false;
    std::error_code ignored;
    for (const auto& file : Files(folder)) std::filesystem::remove(file, ignored);
    Name(folder);
    if (!Call(op::kCreate)) return false;
    return Open(folder);
  }

  bool Open(const std::filesystem::path& folder) override {
    if (!Close()) return false;
    Name(folder);
    if (!Call(op::kOpen, {kSharedReadWrite})) return false;
    open_ = true;
    return true;
  }

  bool Close() override {
    if (!open_) return true;
    // Cleared before the call, so that a close that fails is not tried again by the next Open or
    // by the destructor.
    open_ = false;
    return Call(op::kClose);
  }

  std::optional<std::string> TransactionUnavailable() const override { return unavailable_; }
  std::string TransactionNote() const override {
    return streaming_ ? "engine: stream (56) and flush (29) in place of logout and commit, "
                        "which the engine does not run yet"
                      : "";
  }

  // Tries logout first and turns to stream only when the driver calls logout unsupported; another
  // error is a plain failure. streaming_ then stays set, so later calls go straight to stream and
  // Commit sends the matching flush.
  bool Begin() override {
    if (!streaming_) {
      if (Call(op::kLogout)) return true;
      if (driver::LastError() != driver::error::kUnsupportedFileDriverFunction) return false;
      streaming_ = true;
    }
    if (Call(op::kStream)) return true;
    if (driver::LastError() == driver::error::kUnsupportedFileDriverFunction) {
      // Known only after a Begin has failed, so TransactionUnavailable answers empty until then.
      unavailable_ = "the engine runs neither logout/commit nor stream/flush yet";
    }
    return false;
  }

  bool Commit() override { return Call(streaming_ ? op::kFlush : op::kCommit); }

  bool Add(const GeneratedRecording& recording) override {
    FillRecord(recording, file_.record, Notes());
    return Call(op::kAdd);
  }

  bool Lookup(int32_t reference_number) override {
    if (!Find(reference_number)) return false;
    Sum();
    return true;
  }

  bool ChangeTitle(int32_t reference_number, std::string_view title) override {
    // The read fills the whole record, so the put changes the title and writes the other fields
    // back as they were.
    if (!Find(reference_number)) return false;
    app::AssignText(file_.record.title, title);
    return Call(op::kPut);
  }

  bool Delete(int32_t reference_number) override {
    return Find(reference_number) && Call(op::kDelete);
  }

  int64_t ScanByTitle() override { return Scan(op::kSetKey, {app::kRecordingsByTitle}); }
  int64_t ScanInRecordOrder() override { return Scan(op::kSetFile, {}); }

  // Each page on its own, as a browse reads it: placed at the title's key
  // value, then rows reads that leave the notes unloaded.
  int64_t BrowsePages(const std::vector<std::string>& starts, int rows) override {
    int64_t read = 0;
    for (const std::string& start : starts) {
      app::AssignText(file_.record.title, start);
      if (!Call(op::kSetKeyValue, {app::kRecordingsByTitle})) return -1;
      for (int row = 0; row < rows; ++row) {
        driver::Perform(file_.block, op::kNoMemo);
        // Running out of records ends a page early without failing it; the check below tells that
        // from a real error.
        if (!Call(op::kNext)) break;
        SumRow();
        ++read;
      }
      if (driver::LastError() != driver::error::kNone &&
          driver::LastError() != driver::error::kRecordNotAvailable) {
        return -1;
      }
    }
    driver::ClearError();
    return read;
  }

  std::string LastError() const override { return error_; }

 private:
  void Name(const std::filesystem::path& folder) {
    // The name goes to the driver without an extension, while Files gives the file with .PGF. The
    // two must agree, or Create removes and the benchmark copies and measures the wrong file.
    file_.block.name = (folder / "RECORDINGS").string();
  }

  std::span<char> Notes() {
    std::string& notes = file_.Notes();
    // Add needs the buffer at its full size whatever was left in it. The span points into the
    // string, so it holds only until the string is resized.
    if (notes.size() != app::kRecordingNotesSize) notes.assign(app::kRecordingNotesSize, ' ');
    return {notes.data(), notes.size()};
  }

  bool Call(int32_t code, driver::Arguments arguments = {}) {
    const int32_t error = driver::Perform(file_.block, code, arguments).error;
    if (error == driver::error::kNone) return true;
    // A later success does not clear this text, so it means something only after a call that
    // returned false or -1.
    error_ = "operation " + std::to_string(code) + " posted " + std::to_string(error) + " (" +
             driver::ErrorMessage(error) + ")";
    return false;
  }

  bool Find(int32_t reference_number) {
    file_.record.reference_number = reference_number;
    return Call(op::kGetByKey, {app::kRecordingsByReference});
  }

  // The nine fields a recordings list shows.
  void SumRow() {
    const app::RecordingsRecord& r = file_.record;
    checksum += static_cast<uint64_t>(r.reference_number) + static_cast<uint64_t>(r.length) +
                static_cast<unsigned char>(r.title[0]) + static_cast<unsigned char>(r.artist[0]) +
                static_cast<unsigned char>(r.label[0]) +
                static_cast<unsigned char>(r.recording_number[0]) +
                static_cast<unsigned char>(r.format[0]) +
                static_cast<unsigned char>(r.category[0]) + static_cast<unsigned char>(r.speed[0]);
  }

  void Sum() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&file_.record);
    checksum += static_cast<uint64_t>(file_.record.reference_number) + bytes[4] + bytes[54] +
                static_cast<unsigned char>(file_.Notes().empty() ? 0 : file_.Notes()[0]);
  }

  // A scan holds one bracket from its first read to its last, between
  // stream and flush, as a single SELECT reads in one read transaction.
  int64_t Scan(int32_t start, driver::Arguments arguments) {
    if (!Call(op::kStream)) return -1;
    const int64_t records = ScanRecords(start, arguments);
    // Sent even when the reading failed, so that the bracket does not stay open; the -1 from
    // ScanRecords still reaches the caller.
    if (!Call(op::kFlush)) return -1;
    return records;
  }

  int64_t ScanRecords(int32_t start, driver::Arguments arguments) {
    if (!Call(start, arguments)) return -1;
    int64_t records = 0;
    while (Call(op::kNext)) {
      Sum();
      ++records;
    }
    // The loop stops on whatever error comes first, and only the end of the records counts as a
    // finished scan. That error is then cleared, as it is the expected way out.
    if (driver::LastError() != driver::error::kRecordNotAvailable) return -1;
    driver::ClearError();
    return records;
  }

  app::RecordingsFile file_;
  bool open_ = false;
  bool streaming_ = false;
  std::optional<std::string> unavailable_;
  std::string error_;
};

}  // namespace

std::unique_ptr<CatalogueStore> MakeEngineCatalogue() {
  return std::make_unique<EngineCatalogue>();
}

}  // namespace songloft::bench
