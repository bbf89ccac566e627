// Recordings an import finds in the catalogue already (see StoredAlready.h).
#include "app/exchange/StoredAlready.h"

#include <span>
#include <unordered_set>

#include "app/exchange/CatalogueStore.h"

namespace songloft::app::exchange {
namespace {

// Windows text folded to upper case: ASCII, and the accented letters whose
// capitals lie 0x20 below them (à to þ but the division sign), and the
// pairs of 0x8A, 0x8C, 0x8E with 0x9A, 0x9C, 0x9E and of 0x9F with 0xFF.
char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 0x20);
  if (byte >= 0xE0 && byte != 0xF7 && byte != 0xFF) return static_cast<char>(byte - 0x20);
  if (byte == 0x9A || byte == 0x9C || byte == 0x9E) return static_cast<char>(byte - 0x10);
  if (byte == 0xFF) return static_cast<char>(0x9F);
  return c;
}

void AddField(std::string& identity, std::span<const char> field) {
  std::size_t length = field.size();
  while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0')) --length;
  for (std::size_t i = 0; i < length; ++i) identity.push_back(Folded(field[i]));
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
                       std::string& error) {
  ExchangeCatalogue catalogue;
  if (!ReadCatalogue(catalogue, error)) return false;
  std::unordered_set<std::string> identities;
  for (const ExchangeRecording& recording : catalogue) {
    identities.insert(RecordingIdentity(recording.record));
  }
  stored.clear();
  for (const ExchangeRecording& recording : incoming) {
    stored.push_back(identities.contains(RecordingIdentity(recording.record)));
  }
  return true;
}

}  // namespace songloft::app::exchange
