// The file-level operations of a table: open and share with their modes,
// create (the definition stream written), close, name, send, remove, copy
// and rename (whole files by the operating system, or a table copied into
// another file with its numbers raised), empty and pack.
//
// Each returns 0 or the error number; none posts.
#pragma once

#include "storage/tables/Layer.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/FileControlBlock.h"
#include "storage/tables/OpenTable.h"

namespace songloft::storage {

// Open modes the engine uses itself.
inline constexpr int32_t kModeOpenToRebuild = 0x22;  // a closed table opened to build its keys
inline constexpr int32_t kModeOpenShared = 0x42;     // remove and copy
inline constexpr int32_t kModeOpenToCreate = 0x142;  // create

// The answer to a send that names no option.
inline constexpr std::string_view kSendNotRecognised = "SEND arg not recognised";

int32_t OpenTableFile(OpenTable& table, int32_t mode);
int32_t CreateTable(OpenTable& table);
int32_t CloseTable(OpenTable& table);
std::string TableName(const OpenTable& table);
std::string Send(OpenTable& table, std::string_view text);
int32_t RemoveTable(OpenTable& table);
int32_t CopyTable(OpenTable& table, std::string_view new_name, bool rename);
int32_t EmptyTable(OpenTable& table);
int32_t PackTable(OpenTable& table);

}  // namespace songloft::storage
