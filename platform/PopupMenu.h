// Pop-up menus from a "|"-separated text: an empty item is skipped, "-"
// alone is a separator taking no number, a leading "~" shows the item
// disabled. The answer is the chosen item's 1-based number, 0 for none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace songloft::platform {

struct PopupItem {
  std::string text;  // without the leading "~"
  int number = 0;    // 0 for a separator
  bool enabled = true;
  bool separator = false;
};

struct PopupRequest {
  int id = 0;
  std::vector<PopupItem> items;
};

std::vector<PopupItem> ParsePopupMenu(std::string_view text);

// Shows the menu at the mouse and waits (without the program lock) for the
// person's choice.
int Popup(std::string_view text);

}  // namespace songloft::platform
