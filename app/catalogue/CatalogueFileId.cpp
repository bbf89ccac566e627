// The catalogue files by identity (see CatalogueFileId.h).
#include "app/catalogue/CatalogueFileId.h"

#include <algorithm>

namespace songloft::app {

// Maps a file identity to its declaration and to its block, record buffer and notes, so that other
// code can work on a file without knowing which one it is. Each switch leaves kTracks to the
// return after it, so a value matching no case would also get the tracks file, and a new identity
// needs its own case in all three switches.
const FileDeclaration& DeclarationOf(CatalogueFileId file) {
  switch (file) {
    case CatalogueFileId::kRecordings:
      return kRecordingsDeclaration;
    case CatalogueFileId::kPerformers:
      return kPerformersDeclaration;
    case CatalogueFileId::kTracks:
      break;
  }
  return kTracksDeclaration;
}

driver::FileControlBlock& ThreadBlock(CatalogueFileId file) {
  switch (file) {
    case CatalogueFileId::kRecordings:
      return Recordings().block;
    case CatalogueFileId::kPerformers:
      return Performers().block;
    case CatalogueFileId::kTracks:
      break;
  }
  return Tracks().block;
}

uint8_t* ThreadRecord(CatalogueFileId file) {
  return ThreadBlock(file).record;
}

std::string& ThreadNotes(CatalogueFileId file) {
  switch (file) {
    case CatalogueFileId::kRecordings:
      return Recordings().Notes();
    case CatalogueFileId::kPerformers:
      return Performers().Notes();
    case CatalogueFileId::kTracks:
      break;
  }
  return Tracks().Notes();
}

void ClearThreadRecord(CatalogueFileId file) {
  BlankRecord(DeclarationOf(file), ThreadRecord(file));
  std::string& notes = ThreadNotes(file);
  // The notes are blanked in place, so they keep their length.
  std::fill(notes.begin(), notes.end(), ' ');
}

}  // namespace songloft::app
