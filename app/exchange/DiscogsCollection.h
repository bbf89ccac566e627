// A collection exported from Discogs as CSV (UTF-8, a header row):
//
//   Catalog#, Artist, Title, Label, Format, Rating, Released, release_id,
//   CollectionFolder, Date Added, Collection Media Condition,
//   Collection Sleeve Condition, Collection Notes, then custom columns
//
// Each row is one copy in the collection and becomes one recording: the
// catalogue number, artist, title and label go to their fields (a trailing
// " (2)", which tells namesakes apart, dropped from artist and label names),
// the format to the nearest of the recording form's choices, a folder named
// like a category to the category, and "Date Added" ("2023-04-12 12:24:52",
// or "2023-04-12T12:24:52-07:00" as ISO 8601 writes it) to the purchase date. Everything else that
// has a value, custom columns too, goes into the notes as "Column: value" lines; a "Released" year
// of 0 is unknown and left out. A text too long for its field is cut there and kept whole in the
// notes; a character the Windows character set lacks becomes "?". Reference numbers are left 0, so
// that each gets a new one.
#pragma once

#include <string>
#include <string_view>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {

// Whether the text starts like a Discogs collection (its first column).
bool LooksLikeDiscogsCollection(std::string_view text);

ImportDocument ReadDiscogsCollection(std::string_view text);

// The recording form's format choice nearest to a Discogs format text
// ("LP, Album" gives "ALBUM"); empty when none is near.
std::string_view NearestFormat(std::string_view discogs_format);

// A name without the " (N)" Discogs appends to namesakes, in each of its
// comma-separated parts ("Nirvana (2), Foo (12)" gives "Nirvana, Foo").
std::string WithoutNamesakeNumbers(std::string_view name);

}  // namespace songloft::app::exchange
