// The catalogue as three CSV files (UTF-8, a header row of field names, one
// row a record): the recordings with their notes, then the performers and
// the tracks, each led by the REFERENCE_NUMBER of the recording it belongs
// to. Values take the forms of ExchangeFields.h. Reading them back, the
// columns may come in any order and some may be left out (blank or zero);
// a child goes to the recording whose number it names.
#pragma once

#include <string>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {

struct CsvCatalogue {
  std::string recordings;
  std::string performers;
  std::string tracks;
};

CsvCatalogue WriteCsvCatalogue(const ExchangeCatalogue& catalogue);

// Reads the three files' texts; `names` name them in unread rows and
// errors. A row that cannot be read is left out with its line and why, and
// so are the children of a recording left out; a column no field is named
// by, or a file that is no such table, refuses the whole document.
ImportDocument ReadCsvCatalogue(const CsvCatalogue& files, const CsvCatalogue& names);

}  // namespace songloft::app::exchange
