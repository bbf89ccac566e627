// The crash harness's workload and its model.
#include "support/Workload.h"

#include <cstdio>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "storage/PageFile.h"

namespace songloft::reliability {

namespace op = driver::op;

namespace {

// A fixed pseudo-random sequence, the same in every process.
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint32_t Next(uint32_t bound) {
    // The product wraps at 64 bits by design. The result comes from the top 31 bits, as the low
    // bits of such a sequence repeat after short periods. `bound` must not be 0.
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state_ >> 33) % bound;
  }

 private:
  uint64_t state_;
};

// Few words and a number below 97 make titles meet again: ids 1 and 98 both end in 1, and "Blue"
// and "blue" differ only in case, which the title key ignores.
StoredAlbum MakeAlbum(Sequence& random, int32_t id) {
  static const char* const kWords[] = {"Blue",  "blue", "Train", "Kind",    "of",
                                       "Night", "Moon", "Song",  "Ballads", "LIVE"};
  StoredAlbum album;
  album.title = std::string(kWords[random.Next(10)]) + " " + kWords[random.Next(10)] + " " +
                std::to_string(id % 97);
  // Memos from empty to most of the buffer, so some span several chunks.
  const uint32_t lengths[] = {0, 12, 120, 290};
  const uint32_t length = lengths[random.Next(4)];
  for (uint32_t i = 0; i < length; ++i) album.memo += static_cast<char>('a' + (id + i) % 26);
  return album;
}

void Apply(const Change& change, FilesState& state) {
  AlbumContents& contents = change.in_links ? state.links : state.music;
  if (change.kind == Change::kDelete) {
    contents.erase(change.id);
  } else {
    // Serves adds and puts alike: a put replaces the whole album under the same id.
    contents[change.id] = change.album;
  }
}

int32_t Perform(const Change& change, AlbumTable& music, AlbumTable& links) {
  AlbumTable& table = change.in_links ? links : music;
  switch (change.kind) {
    case Change::kAdd:
      return table.Add(change.id, change.album);
    case Change::kPut:
      // The record must be read first, as PutCurrent takes no id and writes to the one the table
      // stands on.
      if (int32_t error = table.GetById(change.id); error != 0) return error;
      return table.PutCurrent(change.album);
    case Change::kDelete:
      return table.DeleteById(change.id);
  }
  return -1;
}

}  // namespace

std::string WorkloadProgress::Encode() const {
  // The problem goes last because it may hold spaces; Decode takes everything after the third
  // number as the problem.
  return std::to_string(durable) + " " + std::to_string(started) + " " + (completed ? "1" : "0") +
         " " + problem;
}

bool WorkloadProgress::Decode(const std::string& text, WorkloadProgress* progress) {
  unsigned long durable = 0;
  unsigned long started = 0;
  int completed = 0;
  int used = 0;
  // `%n` stores how many characters were read and is not counted in the result, hence 3. For "5 6
  // 0 unit 4: error 5" `used` is 6, and the problem starts at "unit".
  if (std::sscanf(text.c_str(), "%lu %lu %d %n", &durable, &started, &completed, &used) < 3) {
    return false;
  }
  progress->durable = durable;
  progress->started = started;
  progress->completed = completed != 0;
  progress->problem = text.substr(static_cast<size_t>(used));
  return true;
}

// Plans the script and its model together without touching a file. Ids are never reused, and each
// round adds to both files before it changes or removes, so the id lists are not empty when one is
// picked. Round 0 yields states 1 to 11 and round 1 states 12 to 18.
Workload::Workload(int rounds) {
  Sequence random(20261220);
  FilesState state;
  states_.push_back(state);
  int32_t next_id = 1;
  std::vector<int32_t> music_ids;
  std::vector<int32_t> links_ids;
  auto add = [&](bool in_links) {
    const int32_t id = next_id++;
    (in_links ? links_ids : music_ids).push_back(id);
    return Change{Change::kAdd, in_links, id, MakeAlbum(random, id)};
  };
  auto put = [&](bool in_links) {
    std::vector<int32_t>& ids = in_links ? links_ids : music_ids;
    const int32_t id = ids[random.Next(static_cast<uint32_t>(ids.size()))];
    // The id stays while the text is made from another number: for id 1 the title ends in 31 (1001
    // % 97) instead of 1.
    return Change{Change::kPut, in_links, id, MakeAlbum(random, id + 1000)};
  };
  auto remove = [&](bool in_links) {
    std::vector<int32_t>& ids = in_links ? links_ids : music_ids;
    const size_t at = random.Next(static_cast<uint32_t>(ids.size()));
    const int32_t id = ids[at];
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    return Change{Change::kDelete, in_links, id, {}};
  };
  auto push = [&](WorkloadUnit unit) {
    for (const Change& change : unit.changes) {
      Apply(change, state);
      // Outside a transaction the files may be found after any one of the changes, so each gets a
      // state. Inside one they may not, and a single state follows the last change.
      if (unit.kind != WorkloadUnit::kTransaction) states_.push_back(state);
    }
    if (unit.kind == WorkloadUnit::kTransaction) states_.push_back(state);
    units_.push_back(std::move(unit));
  };

  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < 3; ++i) push({WorkloadUnit::kSingle, {add(false)}});
    push({WorkloadUnit::kSingle, {add(true)}});
    push({WorkloadUnit::kSingle, {put(false)}});
    push({WorkloadUnit::kSingle, {remove(false)}});
    if (round % 2 == 0) {
      // Braces evaluate their elements from left to right, which matters here: every call draws
      // from `random` and alters the id lists the next one picks from.
      push(
          {WorkloadUnit::kStream, {add(false), add(false), put(false), add(false), remove(false)}});
    }
    if (round % 2 == 1) {
      push({WorkloadUnit::kTransaction, {add(false), add(true), put(true), remove(false)}});
    }
  }
}

std::string Workload::Setup() {
  for (const char* name : {kMusicFile, kLinksFile}) {
    AlbumTable table(name);
    driver::ClearError();
    if (int32_t error = table.Create(); error != 0) {
      return std::string("create ") + name + ": error " + std::to_string(error);
    }
  }
  return "";
}

void Workload::Run(AlbumTable& music, AlbumTable& links, bool expect_failures,
                   const std::function<bool()>& stopped, WorkloadProgress* progress_out) const {
  WorkloadProgress& progress = *progress_out;
  progress = {};
  // Index into States() of the newest state begun. It must advance exactly as the constructor's
  // push added states, or `durable` and `started` would point at the wrong ones.
  size_t state = 0;
  // The result of one operation: true to go on.
  auto went_well = [&](const std::string& what, int32_t error) {
    // An expected failure ends the run just the same, but is not recorded as a problem.
    if (error != 0 && !expect_failures) {
      progress.problem = what + ": error " + std::to_string(error);
    }
    return error == 0 && !stopped();
  };
  for (size_t unit_number = 0; unit_number < units_.size(); ++unit_number) {
    const WorkloadUnit& unit = units_[unit_number];
    const std::string where = "unit " + std::to_string(unit_number);
    driver::ClearError();
    switch (unit.kind) {
      case WorkloadUnit::kSingle: {
        // Raised before the operation, since a cut in its middle may leave either state: with
        // `durable` 4 and `started` 5, both 4 and 5 are accepted.
        progress.started = ++state;
        const int32_t error = Perform(unit.changes[0], music, links);
        // Set before `stopped` is asked, so a commit that was reported counts even when the run
        // ends right after it.
        if (error == 0) progress.durable = state;
        if (!went_well(where, error)) return;
        break;
      }
      case WorkloadUnit::kStream: {
        // Stream and flush go through `music` alone, as the script's streams change only that
        // file.
        music.Call(op::kStream);
        if (!went_well(where + " stream", driver::LastError())) return;
        for (const Change& change : unit.changes) {
          // Only `started` moves until the flush. In round 0 it climbs from 7 to 11 while
          // `durable` stays 6, so any state from 6 to 11 may be found.
          progress.started = ++state;
          if (!went_well(where + " in stream", Perform(change, music, links))) return;
        }
        music.Call(op::kFlush);
        const int32_t error = driver::LastError();
        if (error == 0) progress.durable = state;
        if (!went_well(where + " flush", error)) return;
        break;
      }
      case WorkloadUnit::kTransaction: {
        for (AlbumTable* table : {&music, &links}) {
          table->Call(op::kLogout);
          if (!went_well(where + " logout", driver::LastError())) return;
        }
        for (const Change& change : unit.changes) {
          if (!went_well(where + " in transaction", Perform(change, music, links))) {
            // Reached on a failed change and also when `stopped` ends the run. `started` has not
            // moved, so none of the transaction's changes may be found in the files.
            music.Call(op::kRollback);
            return;
          }
        }
        // One step for all the changes, taken only at the commit: in round 1 `started` goes from
        // 17 to 18, and the files must hold both files' changes or none.
        progress.started = ++state;
        music.Call(op::kCommit);
        const int32_t error = driver::LastError();
        if (error == 0) progress.durable = state;
        if (!went_well(where + " commit", error)) return;
        break;
      }
    }
  }
  // Closing adds no state. If it fails, `completed` stays false although `durable` already names
  // the last state.
  for (AlbumTable* table : {&music, &links}) {
    if (!went_well("close", table->Close())) return;
  }
  progress.completed = true;
}

// Both ends are included, and `to` may lie past the last state. The lowest matching index is
// returned; an empty range, with `from` above `to`, gives -1.
int FindState(const std::vector<FilesState>& states, size_t from, size_t to,
              const FilesState& state) {
  for (size_t i = from; i <= to && i < states.size(); ++i) {
    if (states[i] == state) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace songloft::reliability
