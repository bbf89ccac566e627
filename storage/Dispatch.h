// The PAGEFILE driver's entry point: every operation on a page-file table
// arrives here with its code, control block and arguments, and follows the
// shared dispatch steps of driver/Driver.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"

namespace songloft::storage {

inline constexpr std::string_view kPageFileDriverName = "PAGEFILE";

int32_t PageFileDispatch(int32_t code, driver::FileControlBlock& block,
                         const driver::Arguments& arguments);

// Registers the driver by name with the runtime; returns its handle (the
// answer to send "REGISTER").
int32_t RegisterPageFileDriver();

// The process-wide transaction file, set by send "TCF=". Until then
// "pagefile.tcf" in the current (data) directory.
std::string TransactionFilePath();
void SetTransactionFilePath(std::string path);

}  // namespace songloft::storage
