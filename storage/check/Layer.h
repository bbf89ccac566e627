// Included by every header of storage/check. The build defines
// SONGLOFT_STORAGE_CHECK for storage_check and the targets that link it:
// the face in storage/ and the engine's tests. A lower layer, and code
// outside the engine (which sees it through storage/PageFile.h alone), stop
// here.
#pragma once

#ifndef SONGLOFT_STORAGE_CHECK
#error "storage/check belongs to the engine: include storage/PageFile.h"
#endif
