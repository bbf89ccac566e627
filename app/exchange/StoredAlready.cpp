// Recordings an import finds in the catalogue already (see StoredAlready.h).
#include "app/exchange/StoredAlready.h"

#include <span>
#include <unordered_set>

#include "app/exchange/CatalogueStore.h"
#include "values/CharacterTables.h"
#include "values/WindowsLetters.h"

namespace songloft::app::exchange {
namespace {

// Folded by the Windows character set's own case pairs, whatever pairs the
// environment file sets for the catalogue's keys.
const values::CharacterTables& WindowsCase() {
  static const values::CharacterTables tables = [] {
    values::CharacterTables built;
    for (const auto& [upper, lower] : values::WindowsCasePairs())
      built.SetHighCasePair(upper, lower);
    return built;
  }();
  return tables;
}

void AddField(std::string& identity, std::span<const char> field) {
  const values::CharacterTables& tables = WindowsCase();
  std::size_t length = field.size();
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
  for (std::size_t i = 0; i < length; ++i) identity.push_back(tables.ToUpper(field[i]));
  identity.push_back('\0');  // no field's text holds one
}

}  // namespace

std::string RecordingIdentity(const RecordingsRecord& record) {
  std::string identity;
  AddField(identity, record.title);
  AddField(identity, record.artist);
  AddField(identity, record.label);
  AddField(identity, record.recording_number);
  return identity;
}

bool FindStoredAlready(const ExchangeCatalogue& incoming, std::vector<bool>& stored,
                       std::string& error, IdentityOf identity) {
  ExchangeCatalogue catalogue;
  if (!ReadCatalogue(catalogue, error)) return false;
  std::unordered_set<std::string> identities;
  for (const ExchangeRecording& recording : catalogue) {
    identities.insert(identity(recording.record));
  }
  stored.clear();
  for (const ExchangeRecording& recording : incoming) {
    stored.push_back(identities.contains(identity(recording.record)));
  }
  return true;
}

}  // namespace songloft::app::exchange
