// A whole catalogue in memory, as the exports write it and the imports read
// it: every recording with its notes and, in the order the program shows
// them, its performers and tracks. Texts are in the Windows character set,
// as the records hold them; the children's link fields are not used, the
// nesting says whose they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"

namespace songloft::app::exchange {

struct ExchangePerformer {
  PerformersRecord record{};
  std::string notes;
};

struct ExchangeTrack {
  TracksRecord record{};
  std::string notes;
};

struct ExchangeRecording {
  RecordingsRecord record{};
  std::string notes;
  std::vector<ExchangePerformer> performers;
  std::vector<ExchangeTrack> tracks;
};

using ExchangeCatalogue = std::vector<ExchangeRecording>;

// A row of an imported document that cannot be read: the line it starts on,
// for JSON also its place among the recordings (from 1; 0 in CSV), and why.
struct UnreadRow {
  std::size_t line = 0;
  std::string reason;
  std::size_t place = 0;
};

// What reading an import document gives: the recordings it holds, the rows
// left out, and `error` when the document as a whole is refused (then
// nothing else counts).
struct ImportDocument {
  ExchangeCatalogue catalogue;
  std::vector<UnreadRow> unread;
  std::string error;
  std::string kind;  // "JSON catalogue", "CSV catalogue" or "Discogs collection"
};

// Records with every string blank and every number zero, as a cleared
// record buffer holds them.
ExchangeRecording BlankRecording();
ExchangePerformer BlankPerformer();
ExchangeTrack BlankTrack();

// The name of a declared field without its file's prefix ("TITLE" for
// "REC:TITLE"): how the documents name fields.
std::string_view ExchangeName(const FieldDeclaration& field);

// A memo's text as the engine hands it back (blank-padded to its size),
// without the padding.
std::string TrimmedNotes(std::string_view notes);

}  // namespace songloft::app::exchange
