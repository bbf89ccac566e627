// The runtime's file dialog: a procedure asks for a file to open or a name
// to save under and waits (without the program lock) for the person's
// choice; the view shows the dialog and answers through the model.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace songloft::platform {

enum class FileDialogMode { Open, Save, Folder };  // Folder: an existing folder

// Where the dialog starts: `folder`, or one of the person's own folders.
enum class StartFolder { Given, Documents, Music, Pictures };

struct FileDialogRequest {
  int id = 0;
  FileDialogMode mode = FileDialogMode::Open;
  std::string caption;
  std::string folder;  // where the dialog starts; empty for the current one
  StartFolder start = StartFolder::Given;
  std::string file_name;             // the name offered for saving; empty for none
  std::vector<std::string> filters;  // "JSON document (*.json)", in order
};

struct FileChoice {
  std::string path;
  int filter = 0;  // index of the filter chosen, 0 when there are none
};

// Shows the dialog and waits; nothing when the person cancels it (or no
// view can show it).
std::optional<FileChoice> ChooseFile(FileDialogRequest request);

}  // namespace songloft::platform
