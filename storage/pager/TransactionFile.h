// The transaction file: a page file without tables that lists the commits of
// several files which have not yet reached their decision point. While the
// file holds a commit's number, recovery rolls back every file carrying that
// number in its CommitMarkItem; once the number is gone, it rolls forward.
//
// Items (no tables, no data parts):
//
// KEY OFFSET  SIZE  DESCRIPTION
// 0           4     transaction number, little-endian
//
// The whole file is a PhysicalFile of the engine, opened with mode 0x142
// (read and write, deny none, create) by a commit and 0x40 (read only, deny
// none) by recovery.
#pragma once

#include "storage/pager/Layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/pager/PhysicalFile.h"

namespace songloft::storage {

inline constexpr uint32_t kTransactionFileCommitMode = 0x142;
inline constexpr uint32_t kTransactionFileRecoveryMode = 0x40;

// The key of a transaction number in the transaction file.
std::string TransactionNumberKey(uint32_t number);

// The first number a commit tries, from a UTC date and time: seconds +
// 60 x minutes + 3,600 x hours + 86,400 x the days before that date counted
// from the start of year 0 with every fourth year a leap year, kept to
// 32 bits. month and day count from 1.
uint32_t TransactionNumberAt(int year, unsigned month, unsigned day, int hour, int minute,
                             int second);
// The same for the current time.
uint32_t CurrentTransactionNumber();

// One commit's use of the transaction file.
class TransactionFile {
 public:
  // Opens (creating it when missing) the file at path; 0 or the error.
  int Open(const std::string& path);
  // Inserts the first number from `start` on that the file does not hold
  // yet, and commits it; 0 or the commit's error.
  int Record(uint32_t start, uint32_t* number);
  // Deletes the number and commits: the decision point. 0 or the error.
  int Forget(uint32_t number);
  // Lets go of the file.
  void Close();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::shared_ptr<PhysicalFile> file_;
};

// Recovery's question: does the transaction file at path still hold number?
// A file that cannot be opened holds nothing.
bool TransactionFileHolds(const std::string& path, uint32_t number);

// The rule for a file whose unfinished commit carries a CommitMarkItem:
// roll back while its transaction file still holds the mark's number,
// else roll forward (also for a mark that does not parse).
RecoveryDecision DecideByCommitMark(std::string_view mark_data);

}  // namespace songloft::storage
