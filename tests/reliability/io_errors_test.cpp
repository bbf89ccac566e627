// Operating-system errors: the fault-injecting file system fails the k-th
// read, write or flush of one operation, for every k. A failed operation
// reports an error and leaves the files as they were; one that reports
// success holds its change; either way the next operations work, in the same
// program and in a fresh one. A failed page read stops the program through
// the engine's internal-error path (its files untouched); a failed write or
// flush never does. Each case runs in a forked child, so that a stopped
// engine does not outlive its case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "driver/OperationCodes.h"
#include "os/Errors.h"
#include "os/FaultInjectingFileSystem.h"
#include "storage/PageFile.h"
#include "support/AlbumTable.h"
#include "support/ChildProcess.h"
#include "support/Workload.h"

namespace songloft::reliability {
namespace {

namespace op = driver::op;
using os::FaultInjectingFileSystem;
using os::FaultOperation;

constexpr int32_t kAddedAfterwards = 777777;

StoredAlbum AlbumNumber(int32_t id) {
  return {"Album " + std::to_string(id % 7), std::string(static_cast<size_t>(id * 13 % 280), 'm')};
}

// One operation under test and what it does to the two files on success.
struct IoCase {
  const char* name;
  std::function<int32_t(AlbumTable& music, AlbumTable& links)> run;
  std::function<void(FilesState& state)> change;
};

int32_t LastErrorAfter(AlbumTable& table, int32_t code) {
  table.Call(code);
  return driver::LastError();
}

const IoCase kCases[] = {
    {"add", [](AlbumTable& music, AlbumTable&) { return music.Add(500, AlbumNumber(500)); },
     [](FilesState& s) { s.music[500] = AlbumNumber(500); }},
    {"put",
     [](AlbumTable& music, AlbumTable&) {
       if (int32_t error = music.GetById(5); error != 0) return error;
       return music.PutCurrent({"Changed", std::string(250, 'c')});
     },
     [](FilesState& s) {
       s.music[5] = {"Changed", std::string(250, 'c')};
     }},
    {"delete", [](AlbumTable& music, AlbumTable&) { return music.DeleteById(7); },
     [](FilesState& s) { s.music.erase(7); }},
    {"stream",
     [](AlbumTable& music, AlbumTable&) {
       if (int32_t error = LastErrorAfter(music, op::kStream); error != 0) return error;
       for (int32_t id = 600; id < 604; ++id) {
         if (int32_t error = music.Add(id, AlbumNumber(id)); error != 0) return error;
       }
       return LastErrorAfter(music, op::kFlush);
     },
     [](FilesState& s) {
       for (int32_t id = 600; id < 604; ++id) s.music[id] = AlbumNumber(id);
     }},
    {"transaction",
     [](AlbumTable& music, AlbumTable& links) {
       if (int32_t error = LastErrorAfter(music, op::kLogout); error != 0) return error;
       if (int32_t error = LastErrorAfter(links, op::kLogout); error != 0) return error;
       int32_t error = music.Add(700, AlbumNumber(700));
       if (error == 0) error = links.Add(701, AlbumNumber(701));
       if (error == 0) error = links.DeleteById(3);
       if (error != 0) {
         music.Call(op::kRollback);
         return error;
       }
       return LastErrorAfter(music, op::kCommit);
     },
     [](FilesState& s) {
       s.music[700] = AlbumNumber(700);
       s.links[701] = AlbumNumber(701);
       s.links.erase(3);
     }},
    {"read", [](AlbumTable& music, AlbumTable&) { return music.GetById(9); }, [](FilesState&) {}},
    // A fresh open reads the header and the pages from the disk.
    {"reopen and read",
     [](AlbumTable& music, AlbumTable&) {
       if (int32_t error = music.Close(); error != 0) return error;
       if (int32_t error = music.Open(); error != 0) return error;
       music.Call(op::kSetKey, {kKeyByTitle});
       for (int i = 0; i < 20; ++i) {
         if (int32_t error = LastErrorAfter(music, op::kNext); error != 0) return error;
       }
       return music.GetById(39);
     },
     [](FilesState&) {}},
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The child's fault layer, for the internal-error handler.
FaultInjectingFileSystem* child_faults = nullptr;

void EndAtInternalError(int check) {
  EndChild("internal " + std::to_string(check) + " " +
           std::to_string(child_faults ? child_faults->Count(FaultOperation::kRead) : 0));
}

class IoErrorHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::SetTransactionFilePath((directory_.path() / kTransactionFile).string());
    ASSERT_EQ(Workload::Setup(), "");
    AlbumTable music(kMusicFile);
    AlbumTable links(kLinksFile);
    ASSERT_EQ(music.Open(), 0);
    ASSERT_EQ(links.Open(), 0);
    for (int32_t id = 1; id <= 40; ++id) {
      ASSERT_EQ(music.Add(id, AlbumNumber(id)), 0);
      before_.music[id] = AlbumNumber(id);
      if (id % 4 == 3) {
        ASSERT_EQ(links.Add(id, AlbumNumber(id)), 0);
        before_.links[id] = AlbumNumber(id);
      }
    }
    ASSERT_EQ(music.Close(), 0);
    ASSERT_EQ(links.Close(), 0);
    for (const char* name : {kMusicFile, kLinksFile}) images_.push_back(FileBytes(name));
  }

  void Restore() {
    WriteBytes(kMusicFile, images_[0]);
    WriteBytes(kLinksFile, images_[1]);
    std::remove(kTransactionFile);
  }

  // Reads both files through the tables; "" or the problem.
  static std::string Read(AlbumTable& music, AlbumTable& links, FilesState* state) {
    std::string problem = ReadContents(music, &state->music);
    if (problem.empty()) problem = ReadContents(links, &state->links);
    return problem;
  }

  // Runs the case in a child with the k-th operation of `kind` failing (k 0:
  // none). The child answers "<error> <count> <problem>", count being the
  // operations of `kind` the case made, or "internal <check> ...".
  ChildOutcome RunCase(const IoCase& io_case, FaultOperation kind, int64_t k,
                       const FilesState& after) {
    Restore();
    return RunInChild([&]() -> std::string {
      FaultInjectingFileSystem faults;
      os::ScopedFileSystem installed(faults);
      child_faults = &faults;
      storage::SetInternalErrorHandler(&EndAtInternalError);
      AlbumTable music(kMusicFile);
      AlbumTable links(kLinksFile);
      if (music.Open() != 0 || links.Open() != 0) return "-1 0 open failed";
      faults.Reset();
      if (k > 0)
        faults.FailAt(kind, k, kind == FaultOperation::kRead ? os::kReadFault : os::kWriteFault);
      driver::ClearError();
      const int32_t error = io_case.run(music, links);
      const int64_t count = faults.Count(kind);
      faults.Reset();
      std::string problem;
      // A failed open leaves the table closed; the next operation opens it.
      for (AlbumTable* table : {&music, &links}) {
        if (!table->block.state && table->Open() != 0) {
          problem = "open again: error " + std::to_string(driver::LastError());
        }
      }
      FilesState found;
      if (problem.empty()) problem = Read(music, links, &found);
      if (problem.empty() && found != (error == 0 ? after : before_)) {
        problem = "the same program reads music " + Describe(found.music) + "; links " +
                  Describe(found.links);
      }
      if (problem.empty() && music.Add(kAddedAfterwards, AlbumNumber(1)) != 0) {
        problem = "the next add failed: error " + std::to_string(driver::LastError());
      }
      if (problem.empty() && (music.Close() != 0 || links.Close() != 0)) {
        problem = "close failed: error " + std::to_string(driver::LastError());
      }
      return std::to_string(error) + " " + std::to_string(count) + " " + problem;
    });
  }

  // What a fresh program finds; "" when it is `expected`.
  std::string CheckFiles(const FilesState& expected) {
    std::string problem = VerifyFile(kMusicFile) + VerifyFile(kLinksFile);
    FilesState found;
    problem += ReopenAndRead(kMusicFile, &found.music);
    problem += ReopenAndRead(kLinksFile, &found.links);
    if (problem.empty() && found != expected) {
      problem = "a fresh program reads music " + Describe(found.music) + "; links " +
                Describe(found.links);
    }
    return problem;
  }

  ScratchDirectory directory_{"ioerrors"};
  FilesState before_;
  std::vector<std::string> images_;
};

const char* KindName(FaultOperation kind) {
  switch (kind) {
    case FaultOperation::kRead:
      return "read";
    case FaultOperation::kWrite:
      return "write";
    case FaultOperation::kSync:
      return "flush";
  }
  return "?";
}

TEST_F(IoErrorHarness, FailedOperationChangesNothingAndTheNextOneWorks) {
  int injected = 0;
  for (const IoCase& io_case : kCases) {
    FilesState after = before_;
    io_case.change(after);
    for (FaultOperation kind :
         {FaultOperation::kRead, FaultOperation::kWrite, FaultOperation::kSync}) {
      SCOPED_TRACE(std::string(io_case.name) + ", failing " + KindName(kind));
      const ChildOutcome clean = RunCase(io_case, kind, 0, after);
      int error = -1;
      long long count = 0;
      int used = 0;
      ASSERT_TRUE(clean.exited &&
                  std::sscanf(clean.output.c_str(), "%d %lld %n", &error, &count, &used) == 2)
          << clean.Describe();
      ASSERT_EQ(error, 0) << clean.Describe();
      ASSERT_EQ(clean.output.substr(static_cast<size_t>(used)), "");
      FilesState with_extra = after;
      with_extra.music[kAddedAfterwards] = AlbumNumber(1);
      ASSERT_EQ(CheckFiles(with_extra), "");

      // The CI form fails a spread of the operations; a larger scale all.
      const int64_t stride = ReliabilityScale() > 1 ? 1 : std::max<long long>(1, count / 8);
      for (int64_t k = 1; k <= count; k += stride) {
        SCOPED_TRACE(std::string(KindName(kind)) + " " + std::to_string(k) + " of " +
                     std::to_string(count));
        ++injected;
        const ChildOutcome outcome = RunCase(io_case, kind, k, after);
        ASSERT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.Describe();
        if (outcome.output.rfind("internal ", 0) == 0) {
          // Only a failed read may stop the engine, and it must stop cleanly.
          EXPECT_EQ(kind, FaultOperation::kRead) << outcome.output;
          EXPECT_EQ(CheckFiles(before_), "");
          continue;
        }
        long long faulted_count = 0;
        ASSERT_EQ(
            std::sscanf(outcome.output.c_str(), "%d %lld %n", &error, &faulted_count, &used) >= 2,
            true)
            << outcome.output;
        EXPECT_EQ(outcome.output.substr(static_cast<size_t>(used)), "");
        FilesState expected = error == 0 ? after : before_;
        expected.music[kAddedAfterwards] = AlbumNumber(1);
        EXPECT_EQ(CheckFiles(expected), "") << "the operation answered error " << error;
      }
    }
  }
  std::printf("I/O error harness: %d faults injected\n", injected);
  RecordProperty("faults_injected", injected);
}

}  // namespace
}  // namespace songloft::reliability
