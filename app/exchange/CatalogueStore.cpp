// Reading and adding a whole catalogue (see CatalogueStore.h).
#include "app/exchange/CatalogueStore.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "app/catalogue/OpenSharedFile.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/ReferenceNumbering.h"
#include "app/catalogue/WordIndex.h"
#include "app/covers/CoverFiles.h"
#include "driver/ErrorCodes.h"
#include "driver/ErrorMessages.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "driver/StateCheck.h"
#include "platform/TransactionFrame.h"

namespace songloft::app::exchange {
namespace {

namespace op = driver::op;
namespace error = driver::error;

// Reads the whole catalogue into memory and adds another to the files, both through StoreFiles,
// whose destructor closes what was opened on every way out. Reading loads and sorts the recordings
// first, then hangs performers and tracks on them by link. Adding scans the three files for
// numbers in use, then writes each recording with its children in one transaction; covers are
// touched after the commit. The progress hook is shared by the whole program and guarded by the
// mutex here.
std::mutex hook_mutex;
ImportProgress progress_hook;

// Blocks() hands out pointers into this object, so it has to outlive their use, including the
// transaction begun with them.
struct StoreFiles {
  RecordingsFile recordings{kRecordingsDeclaration};
  PerformersFile performers{kPerformersDeclaration};
  TracksFile tracks{kTracksDeclaration};

  StoreFiles() = default;
  StoreFiles(const StoreFiles&) = delete;
  StoreFiles& operator=(const StoreFiles&) = delete;
  // Closes only what is open, so it also suits an OpenAll that stopped halfway. It clears the
  // engine's last error, so callers put that error into words before they return.
  ~StoreFiles() {
    for (driver::FileControlBlock* block : Blocks()) {
      if (block->state && (block->state->state_bits & driver::kStateOpen) != 0) {
        driver::Perform(*block, op::kClose);
      }
    }
    driver::ClearError();
  }
  std::array<driver::FileControlBlock*, 3> Blocks() {
    return {&recordings.block, &performers.block, &tracks.block};
  }
};

std::string Failure(std::string_view what, const driver::FileControlBlock& block, int32_t posted) {
  return "Cannot " + std::string(what) + " " + block.name + " (error " + std::to_string(posted) +
         ": " + driver::ErrorMessage(posted) + ").";
}

// A missing file is created and then opened, so a folder without a catalogue reads as an empty one
// and can take an import. The sentence reports the last operation tried.
bool Open(driver::FileControlBlock& block, std::string& problem) {
  int32_t posted = driver::Perform(block, op::kOpen, {kSharedOpenMode}).error;
  if (posted == error::kFileNotFound) {
    posted = driver::Perform(block, op::kCreate).error;
    if (posted == 0) posted = driver::Perform(block, op::kOpen, {kSharedOpenMode}).error;
  }
  if (posted != 0) problem = Failure("open", block, posted);
  return posted == 0;
}

bool OpenAll(StoreFiles& files, std::string& problem) {
  for (driver::FileControlBlock* block : files.Blocks()) {
    if (!Open(*block, problem)) return false;
  }
  return true;
}

// Reads every record of `block` in the order given by `start` (a key or the
// file), handing each to `take`. False with `problem` on a read error.
template <typename Take>
bool ReadAll(driver::FileControlBlock& block, int32_t start, const driver::Arguments& arguments,
             Take take, std::string& problem) {
  // This call only sets the order and the starting point; the first record arrives with the first
  // kNext.
  int32_t posted = driver::Perform(block, start, arguments).error;
  if (posted != 0) {
    problem = Failure("read", block, posted);
    return false;
  }
  for (;;) {
    posted = driver::Perform(block, op::kNext).error;
    // Running out of records is the normal end, also for an empty file; other errors make the read
    // fail.
    if (posted == error::kRecordNotAvailable) return true;
    if (posted != 0) {
      problem = Failure("read", block, posted);
      return false;
    }
    // The record lies in the file's own buffers and the next read overwrites it, so take has to
    // copy what it wants to keep.
    take();
  }
}

template <typename Record>
void SetNotes(CatalogueFile<Record>& file, std::size_t size, const std::string& notes) {
  std::string& buffer = file.Notes();
  // Blanks the full size first, as the buffer still holds the note of the record before; a note
  // longer than the size is cut.
  buffer.assign(size, ' ');
  buffer.replace(0, std::min(notes.size(), size), notes, 0, std::min(notes.size(), size));
}

template <typename Record>
bool Add(CatalogueFile<Record>& file, std::string& problem) {
  const int32_t posted = driver::Perform(file.block, op::kAdd).error;
  if (posted != 0) problem = Failure("add to", file.block, posted);
  return posted == 0;
}

// Runs inside the caller's transaction. On false, records already added and counts already raised
// remain; AddToCatalogue rolls back the one and resets the other.
bool AddAll(StoreFiles& files, const ExchangeCatalogue& catalogue, const ImportProgress& progress,
            ImportCounts& counts, WordIndexBatch& words, std::string& problem) {
  // Links held by performers and tracks are reported along with the recordings' own numbers, so
  // the numbering knows of both before it gives out the first number.
  ReferenceNumbering numbering;
  if (!ReadAll(
          files.recordings.block, op::kSetFile, {},
          [&] { numbering.Take(files.recordings.record.reference_number); }, problem) ||
      !ReadAll(
          files.performers.block, op::kSetFile, {},
          [&] { numbering.Linked(files.performers.record.reference_number); }, problem) ||
      !ReadAll(
          files.tracks.block, op::kSetFile, {},
          [&] { numbering.Linked(files.tracks.record.reference_number); }, problem)) {
    return false;
  }
  // A new number is never one that a recording further on brings along.
  for (const ExchangeRecording& recording : catalogue) {
    numbering.Reserve(recording.record.reference_number);
  }
  ImportProgress hook;
  {
    // The hook is copied under the lock and called without it. A hook may thus call
    // SetImportProgressHook itself without a deadlock, and a change made meanwhile applies to the
    // next import.
    std::lock_guard guard(hook_mutex);
    hook = progress_hook;
  }
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const ExchangeRecording& recording = catalogue[i];
    const int32_t number = numbering.For(recording.record.reference_number);
    // Zero means that no number could be given; the whole import then fails instead of leaving
    // this recording out.
    if (number == 0) {
      problem = "No reference number that its performers and tracks can link to is free for \"" +
                std::string(FieldText(recording.record.title)) + "\".";
      return false;
    }
    // A recording that came without a number (0) was not renumbered.
    const int32_t brought = recording.record.reference_number;
    // The choice selects which counter goes up. A recording that brought 12 and received 15 counts
    // as renumbered if children can link to 12, else as unlinkable.
    if (brought != 0 && number != brought)
      ++(CanLinkChildren(brought) ? counts.renumbered : counts.unlinkable);
    numbering.Take(number);
    // The whole record is copied first and its number replaced after; the other way round the copy
    // would bring the old number back.
    files.recordings.record = recording.record;
    files.recordings.record.reference_number = number;
    SetNotes(files.recordings, kRecordingNotesSize, recording.notes);
    if (!Add(files.recordings, problem)) return false;
    words.AddRecording(files.recordings.record, files.recordings.Notes());
    // Made from the number given, not the one brought, so children follow a renumbered recording;
    // the links they came with are overwritten.
    const int16_t link = LinkFromReference(number);
    for (const ExchangePerformer& performer : recording.performers) {
      files.performers.record = performer.record;
      files.performers.record.reference_number = link;
      SetNotes(files.performers, kPerformerNotesSize, performer.notes);
      if (!Add(files.performers, problem)) return false;
      words.AddPerformer(files.performers.record, files.performers.Notes());
      ++counts.performers;
    }
    for (const ExchangeTrack& track : recording.tracks) {
      files.tracks.record = track.record;
      files.tracks.record.reference_number = link;
      SetNotes(files.tracks, kTrackNotesSize, track.notes);
      if (!Add(files.tracks, problem)) return false;
      words.AddTrack(files.tracks.record, files.tracks.Notes());
      ++counts.tracks;
    }
    ++counts.recordings;
    counts.numbers.push_back(number);
    // Counts from 1 up to the total. Nothing is committed yet at this point, so even the last call
    // does not mean that the import succeeded.
    if (progress) progress(i + 1, catalogue.size());
    if (hook) hook(i + 1, catalogue.size());
  }
  return true;
}

}  // namespace

// The result is complete only on true; a read error can leave part of the catalogue in it.
bool ReadCatalogue(ExchangeCatalogue& catalogue, std::string& problem) {
  catalogue.clear();
  StoreFiles files;
  if (!OpenAll(files, problem)) return false;
  const auto take_recording = [&] {
    ExchangeRecording recording;
    recording.record = files.recordings.record;
    recording.notes = TrimmedNotes(files.recordings.Notes());
    catalogue.push_back(std::move(recording));
  };
  if (!ReadAll(files.recordings.block, op::kSetFile, {}, take_recording, problem)) return false;
  // Sorted before the owners are collected, because the map below points into this vector and
  // moving its elements would make those pointers wrong. Recordings with equal numbers keep their
  // file order.
  std::stable_sort(catalogue.begin(), catalogue.end(),
                   [](const ExchangeRecording& a, const ExchangeRecording& b) {
                     return a.record.reference_number < b.record.reference_number;
                   });
  // Children find their recording by link; a number children cannot link
  // to has none.
  std::map<int16_t, ExchangeRecording*> owners;
  for (ExchangeRecording& recording : catalogue) {
    const int32_t number = recording.record.reference_number;
    // emplace keeps the entry already there, so if two recordings share a number, the first
    // receives the children.
    if (CanLinkChildren(number)) owners.emplace(LinkFromReference(number), &recording);
  }
  const auto owner_of = [&](int16_t link) -> ExchangeRecording* {
    const auto found = owners.find(link);
    return found == owners.end() ? nullptr : found->second;
  };
  const auto take_performer = [&] {
    // A performer whose link matches no recording is left out and the read goes on; tracks are
    // treated the same way.
    if (ExchangeRecording* owner = owner_of(files.performers.record.reference_number)) {
      owner->performers.push_back(
          {files.performers.record, TrimmedNotes(files.performers.Notes())});
    }
  };
  const auto take_track = [&] {
    if (ExchangeRecording* owner = owner_of(files.tracks.record.reference_number)) {
      owner->tracks.push_back({files.tracks.record, TrimmedNotes(files.tracks.Notes())});
    }
  };
  // Reading by key sets the order in which children are appended to their recording. Tracks are
  // read only if the performers were read without error.
  return ReadAll(files.performers.block, op::kSetKey, {kPerformersByReference}, take_performer,
                 problem) &&
         ReadAll(files.tracks.block, op::kSetKey, {kTracksByReference}, take_track, problem);
}

bool AddToCatalogue(const ExchangeCatalogue& catalogue, const ImportProgress& progress,
                    ImportCounts& counts, std::string& problem) {
  // Reset here and again on failure, so the counts never describe records that were rolled back.
  counts = {};
  StoreFiles files;
  if (!OpenAll(files, problem)) return false;
  // The word index joins the transaction, so that it holds the new words
  // exactly when the catalogue holds the new recordings.
  WordIndexUpkeep words;
  std::vector<driver::FileControlBlock*> blocks;
  for (driver::FileControlBlock* block : files.Blocks()) blocks.push_back(block);
  if (driver::FileControlBlock* index = words.Block()) blocks.push_back(index);
  if (!platform::BeginTransactionFrame(blocks, kRecordOperationLockSeconds)) {
    problem = "Cannot begin the import's transaction (error " +
              std::to_string(driver::LastError()) + ": " + driver::LastErrorText() + ").";
    return false;
  }
  if (!AddAll(files, catalogue, progress, counts, words.Batch(), problem)) {
    platform::RollbackTransactionFrame();
    counts = {};
    return false;
  }
  // Has to come before the commit to be part of the transaction; Committed follows only once that
  // has succeeded.
  words.Write();
  if (!platform::CommitTransactionFrame()) {
    problem = "Cannot commit the import (error " + std::to_string(driver::LastError()) + ": " +
              driver::LastErrorText() + ").";
    counts = {};
    return false;
  }
  words.Committed();
  // A cover under a number the import gave out is no one's (set by a
  // program while another deleted its recording): the new recording does
  // not take it. The music import stores its own covers after this.
  std::string ignored;
  // Waits for the commit, since a rollback of the records would not bring a deleted image file
  // back. A cover that cannot be removed does not turn the finished import into a failure.
  for (const int32_t number : counts.numbers) covers::RemoveCover(number, ignored);
  return true;
}

// An empty hook switches the reports off, as AddAll tests it before calling.
void SetImportProgressHook(ImportProgress hook) {
  std::lock_guard guard(hook_mutex);
  progress_hook = std::move(hook);
}

}  // namespace songloft::app::exchange
