// The procedure the File menu's "Import Music Folder ..." starts on a thread
// of its own: it asks for a folder, reads its music files in a preview window
// with a progress bar and Cancel, lists the albums found and the files that
// cannot be read, and adds the albums in one transaction on "Import". The
// albums the catalogue holds already (same title and artists) are left out
// unless the person ticks them (a double-click or Space on the row).
#pragma once

#include "platform/WindowDefinition.h"

namespace songloft::app {

inline constexpr const char* kMusicFolderCaption = "Import Music Folder";
inline constexpr const char* kMusicFolderLabel = "IMPORTMUSICFOLDER";

// The preview window's controls by field number.
namespace music_window {
inline constexpr int Folder = 1;
inline constexpr int Summary = 2;
inline constexpr int Albums = 3;
inline constexpr int UnreadPrompt = 4;
inline constexpr int Unread = 5;
inline constexpr int Bar = 6;
inline constexpr int Line = 7;
inline constexpr int Import = 8;
inline constexpr int Cancel = 9;
inline constexpr int Close = 10;  // in place of the other two once the import has run
}  // namespace music_window

platform::WindowDefinition MusicFolderDefinition();

void ImportMusicFolder();

}  // namespace songloft::app
