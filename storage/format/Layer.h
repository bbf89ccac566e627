// Included by every header of storage/format. The build defines
// SONGLOFT_STORAGE_FORMAT for storage_format and the targets that link it:
// the pager, the tables, the face in storage/ and the engine's tests. A lower
// layer, and code outside the engine (which sees it through
// storage/PageFile.h alone), stop here.
#pragma once

#ifndef SONGLOFT_STORAGE_FORMAT
#error "storage/format belongs to the engine: include storage/PageFile.h"
#endif
