// Which recordings of an import the catalogue holds already: one with the
// same title, artists, label and catalogue number, compared without regard
// to case or trailing blanks, so that importing a document twice does not
// add every recording again unless the person asks for it.
#pragma once

#include <string>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {

// What two recordings are compared by.
std::string RecordingIdentity(const RecordingsRecord& record);

using IdentityOf = std::string (*)(const RecordingsRecord& record);

// For each recording of `incoming`, whether the catalogue of the current
// directory holds one of its identity (by `identity`). False, with a
// sentence in `error`, when the catalogue cannot be read.
bool FindStoredAlready(const ExchangeCatalogue& incoming, std::vector<bool>& stored,
                       std::string& error, IdentityOf identity = RecordingIdentity);

}  // namespace songloft::app::exchange
