// The page-file verifier (CheckPageFile in PageFile.h): the file read as any
// reader reads it, then the passes of storage/check/Checking.h over its
// bytes. The same walk gathers the figures that `pagefile stats` prints.
#include "storage/check/Checking.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "driver/ErrorMessages.h"
#include "os/Clock.h"
#include "os/Errors.h"
#include "os/FileSystem.h"
#include "os/Paths.h"
#include "os/Wait.h"
#include "storage/pager/FileLocks.h"
#include "storage/pager/PhysicalFile.h"

namespace songloft::storage {
namespace {

// Beyond this many findings only their number is told.
constexpr size_t kFindingsShown = 200;

void RunPasses(CheckContext& context) {
  if (!CheckHeader(context)) return;
  if (!CheckZones(context)) return;
  TreeContents tree;
  if (CheckPageTree(context, &tree)) CheckUnreachedPages(context, tree.visited);
  const TableNames names = CheckTables(context, tree.items);
  CheckTableNames(context, tree.items, names);
}

// Reads the whole file as any other reader does: the open takes its part in
// the sharing of every other open, so that a program that denies reading
// keeps the verifier out at once, and a reader lock is held while it reads,
// so that no commit changes the bytes in between. Opens of this process
// already decide who else may have the file; the verifier then takes no
// part of its own, which they would refuse.
bool ReadAsAReader(const std::string& path, std::string* image, std::string* problem) {
  const bool open_here = PhysicalFile::IsOpenInProcess(os::CanonicalPath(path));
  std::optional<os::Sharing> sharing;
  if (!open_here) sharing = os::Sharing{};  // reads, denies nothing
  std::unique_ptr<os::File> file;
  int error = os::CurrentFileSystem().Open(path, os::OpenMode(false, false, sharing), &file);
  if (error == os::kSharingViolation) {
    *problem = "cannot read " + path + ": " + driver::SystemErrorText(error) +
               ": another program has the file open and denies reading it";
    return false;
  }
  if (error != os::kSuccess) {
    *problem = "cannot read " + path + ": " + driver::SystemErrorText(error);
    return false;
  }
  uint32_t slot = InitialReaderSlot(os::MillisecondsSinceStart());
  os::Waiter waiter;
  while ((error = TryReaderLock(*file, slot)) == os::kLockViolation) {
    // A writer holds every slot while it commits; another reader only one.
    slot = (slot + 1) % kReaderSlots;
    if (!waiter.Next()) {
      *problem = "cannot read " + path + ": another program kept it locked for its change";
      return false;
    }
  }
  if (error != os::kSuccess) {
    *problem = "cannot lock " + path + " for reading: " + driver::SystemErrorText(error);
    return false;
  }
  // Offsets in a page file are 32-bit: nothing beyond them is the file's.
  constexpr uint64_t kLongestFile = uint64_t{UINT32_MAX} + kFileHeaderSize;
  constexpr size_t kChunk = size_t{1} << 20;
  bool read_all = true;
  for (;;) {
    const size_t at = image->size();
    image->resize(at + kChunk);
    size_t got = 0;
    error = file->Read(at, image->data() + at, kChunk, &got);
    image->resize(at + (error == os::kSuccess ? got : 0));
    if (error != os::kSuccess) {
      *problem = "cannot read " + path + ": " + driver::SystemErrorText(error);
      read_all = false;
      break;
    }
    if (got == 0) break;
    if (image->size() > kLongestFile) {
      *problem = path + " is longer than any page file can be";
      read_all = false;
      break;
    }
  }
  UnlockReader(*file, slot);
  if (!read_all) image->clear();
  return read_all;
}

}  // namespace

CheckContext::CheckContext(std::string_view file_image, FileCheckReport& check_report)
    : image(file_image), report(check_report) {
  report.pages_in_zone.assign(kZoneCount, 0);
}

void CheckContext::Find(std::string text) {
  ++finding_count_;
  if (report.findings.size() < kFindingsShown) report.findings.push_back(std::move(text));
}

bool CheckContext::Read(uint64_t offset, uint64_t size, std::string_view* bytes) const {
  auto remapped = remap.find(offset);
  const uint64_t at = remapped != remap.end() ? remapped->second : offset;
  if (at > image.size() || size > image.size() - at) return false;
  *bytes = image.substr(at, size);
  return true;
}

std::string Hex(std::string_view bytes, size_t limit) {
  std::string text;
  char buffer[4];
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<uint8_t>(bytes[i]));
    if (i > 0) text.push_back(' ');
    text.append(buffer);
  }
  if (bytes.size() > limit) text.append(" ...");
  return text.empty() ? "(empty)" : text;
}

std::string Number(uint64_t value) {
  return std::to_string(value);
}

FileCheckReport CheckPageFileImage(std::string_view image) {
  FileCheckReport report;
  CheckContext context(image, report);
  RunPasses(context);
  if (context.FindingCount() > report.findings.size()) {
    report.findings.push_back("... and " + Number(context.FindingCount() - report.findings.size()) +
                              " more findings");
  }
  return report;
}

FileCheckReport CheckPageFile(const std::string& path) {
  FileCheckReport report;
  // A device or a pipe could be read without end.
  std::error_code failure;
  if (!std::filesystem::is_regular_file(path, failure)) {
    report.findings.push_back(std::filesystem::exists(path, failure)
                                  ? path + " is not a regular file"
                                  : "cannot read " + path + ": no such file");
    return report;
  }
  std::string image, problem;
  if (!ReadAsAReader(path, &image, &problem)) {
    report.findings.push_back(problem);
    return report;
  }
  return CheckPageFileImage(image);
}

}  // namespace songloft::storage
