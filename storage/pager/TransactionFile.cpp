// The transaction file's numbers and the recovery rule that consults it.
#include "storage/pager/TransactionFile.h"

#include <chrono>

#include "storage/format/Coding.h"
#include "storage/format/Items.h"

namespace songloft::storage {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool LeapEveryFourth(int64_t year) {
  return year % 4 == 0;
}

// Days before the first of `month` in a year.
int64_t DaysBeforeMonth(unsigned month, bool leap) {
  static constexpr int kCumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (month < 1 || month > 12) return 0;
  return kCumulative[month - 1] + (leap && month > 2 ? 1 : 0);
}

}  // namespace

std::string TransactionNumberKey(uint32_t number) {
  std::string key;
  AppendLittle32(&key, number);
  return key;
}

uint32_t TransactionNumberAt(int year, unsigned month, unsigned day, int hour, int minute,
                             int second) {
  const int64_t y = year < 0 ? 0 : year;
  // Years 0, 4, 8, ... before this one were leap years.
  const int64_t days =
      365 * y + (y + 3) / 4 + DaysBeforeMonth(month, LeapEveryFourth(y)) + (day > 0 ? day - 1 : 0);
  const int64_t seconds = second + 60 * static_cast<int64_t>(minute) +
                          3600 * static_cast<int64_t>(hour) + kSecondsPerDay * days;
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

uint32_t CurrentTransactionNumber() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto today = floor<days>(now);
  const year_month_day date{today};
  const hh_mm_ss time{now - today};
  return TransactionNumberAt(
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
}

int TransactionFile::Open(const std::string& path) {
  path_ = path;
  return PhysicalFile::Open(path, kTransactionFileCommitMode, &file_);
}

int TransactionFile::Record(uint32_t start, uint32_t* number) {
  // The search and the insert share one bracket under the writer lock, so
  // that no other program takes the same number in between.
  file_->EnterWriteMode();
  uint32_t candidate = start;
  Item item;
  while (file_->FindExact(TransactionNumberKey(candidate), &item)) ++candidate;
  file_->Insert(TransactionNumberKey(candidate), {});
  *number = candidate;
  return file_->EndOperation();
}

int TransactionFile::Forget(uint32_t number) {
  file_->EnterWriteMode();
  file_->Delete(TransactionNumberKey(number));
  return file_->EndOperation();
}

void TransactionFile::Close() {
  if (!file_) return;
  file_->ReturnToReadMode();
  file_.reset();
}

bool TransactionFileHolds(const std::string& path, uint32_t number) {
  std::shared_ptr<PhysicalFile> file;
  if (PhysicalFile::Open(path, kTransactionFileRecoveryMode, &file) != 0) return false;
  Item item;
  const bool holds = file->FindExact(TransactionNumberKey(number), &item);
  file->EndOperation();
  return holds;
}

RecoveryDecision DecideByCommitMark(std::string_view mark_data) {
  uint32_t number = 0;
  std::string path;
  if (!ParseCommitMarkData(mark_data, &number, &path) || path.empty())
    return RecoveryDecision::kRollForward;
  return TransactionFileHolds(path, number) ? RecoveryDecision::kRollBack
                                            : RecoveryDecision::kRollForward;
}

}  // namespace songloft::storage
