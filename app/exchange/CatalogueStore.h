// The engine side of the exchanges: reading the whole catalogue from the
// three files, and adding an imported one to them in one transaction frame,
// all or nothing. Both work in the current (data) directory on blocks of
// their own, creating files that are missing, as the program does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::exchange {

// The recordings in the order of their reference numbers, each with its
// performers and tracks in the order of their reference keys. False, with a
// sentence in `error`, when a file cannot be opened or read.
bool ReadCatalogue(ExchangeCatalogue& catalogue, std::string& error);

struct ImportCounts {
  int64_t recordings = 0;
  int64_t performers = 0;
  int64_t tracks = 0;
  int64_t renumbered = 0;        // recordings whose number was taken and got another
  int64_t unlinkable = 0;        // recordings whose number children cannot link to
  std::vector<int32_t> numbers;  // the number each recording was added under, in order
};

// Called after each recording added, with how many of how many are done.
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

// Adds every recording with its children, changing nothing already there. A
// recording keeps its reference number unless the number is 0 or already
// taken (in the files, or by a recording before it), or lies outside
// 1 ... 32767, where children cannot link to it; then it gets one above
// every such number in use and every one the import brings (or, when that
// is above 32767, the lowest free one), passing over numbers that stored
// performers or tracks link to, and its children follow it. True
// when all was committed; false, with a sentence in `error`, when nothing
// was.
bool AddToCatalogue(const ExchangeCatalogue& catalogue, const ImportProgress& progress,
                    ImportCounts& counts, std::string& error);

// Also told of every recording added, by every import of the process, after
// `progress`: for harnesses that must act at a known point of an import.
void SetImportProgressHook(ImportProgress hook);

}  // namespace songloft::app::exchange
