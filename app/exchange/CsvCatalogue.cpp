// The catalogue's three CSV files (see CsvCatalogue.h).
#include "app/exchange/CsvCatalogue.h"

#include "app/exchange/ExchangeFields.h"
#include "values/Csv.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

// Turns a catalogue in memory into three CSV texts. The file declarations drive both the header
// and the rows, field by field, so the two keep the same column order, with the notes added last
// in each. Recordings are walked once, and their children's rows are appended to the other two
// texts in the same order.
constexpr const char* kNotesColumn = "NOTES";

std::vector<std::string> Header(const FileDeclaration& declaration) {
  std::vector<std::string> header;
  for (const FieldDeclaration& field : declaration.fields) {
    header.emplace_back(ExchangeName(field));
  }
  header.emplace_back(kNotesColumn);
  return header;
}

// A child's row: the owner's whole number in place of its 16-bit link.
template <typename Record>
std::string Row(const FileDeclaration& declaration, const Record& record, const std::string& notes,
                const int32_t* owner) {
  std::vector<std::string> row;
  // The fields are read from the record's raw bytes, so the declaration passed in must be the one
  // that describes this Record type.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (size_t i = 0; i < declaration.fields.size(); ++i) {
    // Relies on the reference number being the first field of the performer and track
    // declarations. Recordings pass no owner and export their own field.
    row.push_back(i == 0 && owner != nullptr ? std::to_string(*owner)
                                             : FieldExportText(declaration.fields[i], bytes));
  }
  row.push_back(values::WindowsToUtf8(notes));
  return values::CsvRow(row);
}

}  // namespace

CsvCatalogue WriteCsvCatalogue(const ExchangeCatalogue& catalogue) {
  CsvCatalogue files;
  files.recordings = values::CsvRow(Header(kRecordingsDeclaration));
  files.performers = values::CsvRow(Header(kPerformersDeclaration));
  files.tracks = values::CsvRow(Header(kTracksDeclaration));
  for (const ExchangeRecording& recording : catalogue) {
    files.recordings += Row(kRecordingsDeclaration, recording.record, recording.notes, nullptr);
    // Taken from the recording, because a child's record holds just the 16-bit link.
    const int32_t owner = recording.record.reference_number;
    for (const ExchangePerformer& performer : recording.performers) {
      files.performers += Row(kPerformersDeclaration, performer.record, performer.notes, &owner);
    }
    for (const ExchangeTrack& track : recording.tracks) {
      files.tracks += Row(kTracksDeclaration, track.record, track.notes, &owner);
    }
  }
  return files;
}

}  // namespace songloft::app::exchange
