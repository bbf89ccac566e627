// The catalogue as three CSV files (UTF-8, a header row of field names, one
// row a record): the recordings with their notes, then the performers and
// the tracks, each led by the REFERENCE_NUMBER of the recording it belongs
// to. Values take the forms of ExchangeFields.h.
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

}  // namespace songloft::app::exchange
