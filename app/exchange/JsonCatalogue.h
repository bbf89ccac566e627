// The catalogue as one JSON document (UTF-8):
//
//   {"CATALOGUE": "SONGLOFT", "VERSION": 1, "RECORDINGS": [
//     {"REFERENCE_NUMBER": 7, "TITLE": "...", ... every field of the
//      recording by its name without the prefix ..., "NOTES": "...",
//      "PERFORMERS": [{"PERFORMERS_DETAILS": "...", "NOTES": "..."}, ...],
//      "TRACKS": [{"TRACK_NUMBER": 1, "TRACK_TIME": "0:03:25",
//                  "TITLE": "...", "NOTES": "..."}, ...]}, ...]}
//
// Fields take the forms of ExchangeFields.h: the whole numbers as JSON
// numbers, a purchase date as "YYYY-MM-DD" or null, the rest as strings.
// The writer's output depends on nothing but the catalogue, so the same
// catalogue always gives the same bytes.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {

inline constexpr std::string_view kJsonCatalogueMark = "SONGLOFT";
inline constexpr int kJsonCatalogueVersion = 1;

std::string WriteJsonCatalogue(const ExchangeCatalogue& catalogue);

// Reads a document the writer wrote (or one made like it). A recording that
// cannot be read is left out and listed by its line and its place among the
// recordings. The document is read as it is parsed, holding one recording's
// part of it at a time; from a file, it is never held whole.
ImportDocument ReadJsonCatalogue(std::string_view text);
ImportDocument ReadJsonCatalogueFile(const std::filesystem::path& path);

// The line (from 1) on which each element of the RECORDINGS list of a
// well-formed document starts, in order.
std::vector<std::size_t> RecordingLines(std::string_view text);
std::vector<std::size_t> RecordingLines(std::istream& in);

}  // namespace songloft::app::exchange
