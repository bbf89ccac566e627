// The scripted workload of the crash harness: adds, puts and deletes with
// memos and keys, each committed on its own, streams of several changes
// ended by a flush, and transactions over two files. The script is fixed by
// its size, so a parent and a forked child build the same one; its model
// lists every state the two files may be found in after the script stopped
// at some point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/AlbumTable.h"

namespace songloft::reliability {

// The two files of the workload, as block names.
inline constexpr const char* kMusicFile = "MUSIC.PGF";
inline constexpr const char* kLinksFile = "LINKS.PGF";
inline constexpr const char* kTransactionFile = "songloft.tcf";

struct FilesState {
  AlbumContents music;
  AlbumContents links;
  bool operator==(const FilesState&) const = default;
};

struct Change {
  enum Kind { kAdd, kPut, kDelete };
  Kind kind = kAdd;
  bool in_links = false;  // which file
  int32_t id = 0;
  StoredAlbum album;
};

struct WorkloadUnit {
  enum Kind {
    kSingle,       // one change, committed by itself
    kStream,       // changes in a stream, committed by the flush
    kTransaction,  // changes in both files, committed together
  };
  Kind kind = kSingle;
  std::vector<Change> changes;
};

// How far a run got: the files must hold a state between the last one whose
// commit was reported (durable) and the last one an operation had started
// to produce.
struct WorkloadProgress {
  size_t durable = 0;
  size_t started = 0;
  bool completed = false;
  std::string problem;  // an operation that failed although nothing was cut

  std::string Encode() const;
  static bool Decode(const std::string& text, WorkloadProgress* progress);
};

class Workload {
 public:
  explicit Workload(int rounds);

  const std::vector<WorkloadUnit>& Units() const { return units_; }
  // States()[0] is the files after Setup; each unit adds one state per
  // change, except a transaction, which adds one state for all its changes.
  const std::vector<FilesState>& States() const { return states_; }

  // Creates both files in the current directory (empty tables).
  static std::string Setup();
  // Runs the script on the open tables, keeping `progress` up to date as it
  // goes (an internal-error handler may read it). Stops at the first failed
  // operation, or when `stopped` says so after an operation;
  // `expect_failures` says whether a failure is the cut at work (true) or a
  // problem.
  void Run(AlbumTable& music, AlbumTable& links, bool expect_failures,
           const std::function<bool()>& stopped, WorkloadProgress* progress) const;

 private:
  std::vector<WorkloadUnit> units_;
  std::vector<FilesState> states_;
};

// The index of a state in [from, to] equal to `state`, or -1.
int FindState(const std::vector<FilesState>& states, size_t from, size_t to,
              const FilesState& state);

}  // namespace songloft::reliability
