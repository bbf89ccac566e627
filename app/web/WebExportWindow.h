// EXPORTWEBPAGES, which the frame's File menu starts on a thread of its own:
// asks for the folder to write (its name in a save dialog), reads the whole
// catalogue, and writes its web pages (WebPages.h) in a progress window with
// Cancel; a cancelled export leaves no folder behind.
#pragma once

#include <string>

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kWebPagesCaption = "Export as Web Pages";
inline constexpr const char* kWebPagesLabel = "EXPORTWEBPAGES";
inline constexpr const char* kWebPagesFilter = "Folder of web pages (*)";

platform::WindowDefinition WebPagesProgressDefinition();

// "12 of 300 recordings", as the progress window's line says it.
std::string WebPagesProgressText(size_t done, size_t total);

void ExportWebPages();

}  // namespace songloft::app
