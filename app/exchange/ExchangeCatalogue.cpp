// Blank records and field names of the exchanged catalogue.
#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {
namespace {

// Makes cleared records from the file declarations and tidies the names and memo texts that the
// exchange documents use. Record must be the struct its declaration describes, as the blank is
// written through a plain byte pointer.
template <typename Record>
Record BlankOf(const FileDeclaration& declaration) {
  Record record{};
  BlankRecord(declaration, reinterpret_cast<uint8_t*>(&record));
  return record;
}

}  // namespace

ExchangeRecording BlankRecording() {
  ExchangeRecording recording;
  recording.record = BlankOf<RecordingsRecord>(kRecordingsDeclaration);
  return recording;
}

ExchangePerformer BlankPerformer() {
  return {BlankOf<PerformersRecord>(kPerformersDeclaration), {}};
}

ExchangeTrack BlankTrack() {
  return {BlankOf<TracksRecord>(kTracksDeclaration), {}};
}

std::string_view ExchangeName(const FieldDeclaration& field) {
  const size_t colon = field.name.find(':');
  return colon == std::string_view::npos ? field.name : field.name.substr(colon + 1);
}

std::string TrimmedNotes(std::string_view notes) {
  // Only the end is cut, so leading and inner blanks stay; a memo of nothing but padding gives an
  // empty string.
  size_t end = notes.size();
  while (end > 0 && (notes[end - 1] == ' ' || notes[end - 1] == '\0')) --end;
  return std::string(notes.substr(0, end));
}

}  // namespace songloft::app::exchange
