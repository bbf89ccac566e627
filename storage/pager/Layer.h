// Included by every header of storage/pager. The build defines
// SONGLOFT_STORAGE_PAGER for storage_pager and the targets that link it: the
// tables, the face in storage/ and the engine's tests. A lower layer, and
// code outside the engine (which sees it through storage/PageFile.h alone),
// stop here.
#pragma once

#ifndef SONGLOFT_STORAGE_PAGER
#error "storage/pager belongs to the engine: include storage/PageFile.h"
#endif
