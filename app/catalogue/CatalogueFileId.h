// The three catalogue files by identity, and this thread's copy of each:
// its declaration, control block, record buffer and memo text. Lets the
// shared parts (usage counts, field registry) work on any file without
// knowing its record type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/catalogue/CatalogueFiles.h"
#include "driver/FileControlBlock.h"

namespace songloft::app {

enum class CatalogueFileId { kRecordings, kPerformers, kTracks };

inline constexpr CatalogueFileId kCatalogueFileIds[] = {
    CatalogueFileId::kRecordings, CatalogueFileId::kPerformers, CatalogueFileId::kTracks};
inline constexpr std::size_t kCatalogueFileCount = std::size(kCatalogueFileIds);

inline constexpr std::size_t IndexOf(CatalogueFileId file) {
  return static_cast<std::size_t>(file);
}

const FileDeclaration& DeclarationOf(CatalogueFileId file);

// This thread's copy.
driver::FileControlBlock& ThreadBlock(CatalogueFileId file);
uint8_t* ThreadRecord(CatalogueFileId file);
std::string& ThreadNotes(CatalogueFileId file);
// Clears this thread's record buffer (strings blank, numbers 0) and memo,
// as a new record starts.
void ClearThreadRecord(CatalogueFileId file);

}  // namespace songloft::app
