// The catalogue files by identity (see CatalogueFileId.h).
#include "app/catalogue/CatalogueFileId.h"

#include <algorithm>
#include <cstring>

namespace songloft::app {

// Leads from a file's identity to its declaration and to this thread's control block, record
// buffer and memo text. In each switch kTracks leaves by break to the return at the end, so a file
// added to the enum would be taken for TRACKS until it had its own case.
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
  const FileDeclaration& declaration = DeclarationOf(file);
  uint8_t* record = ThreadRecord(file);
  // Zeroes the whole record first, then blanks the strings over it: REC:TITLE, at offset 4 with 50
  // bytes, turns bytes 4 to 53 into spaces, while the number in bytes 0 to 3 stays 0.
  std::memset(record, 0, declaration.record_length);
  for (const FieldDeclaration& field : declaration.fields) {
    if (field.type == driver::field_type::kString)
      std::memset(record + field.offset, ' ', field.size);
  }
  std::string& notes = ThreadNotes(file);
  std::fill(notes.begin(), notes.end(), ' ');
}

}  // namespace songloft::app
