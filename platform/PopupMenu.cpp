// Reading pop-up menu texts and showing them through the runtime.
#include "platform/PopupMenu.h"

#include "platform/Runtime.h"

namespace songloft::platform {

// Cuts a menu text at its bars into items and separators, then has the current Runtime show them
// and return the choice.
std::vector<PopupItem> ParsePopupMenu(std::string_view text) {
  std::vector<PopupItem> items;
  int number = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = text.find('|', start);
    const std::string_view piece =
        text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    if (piece == "-") {
      PopupItem separator;
      separator.separator = true;
      items.push_back(separator);
    } else if (!piece.empty()) {
      PopupItem item;
      item.enabled = piece.front() != '~';
      item.text = std::string(item.enabled ? piece : piece.substr(1));
      // Disabled items use up a number too: "Cut|-|~Paste||Copy" gives Cut 1, Paste 2 and Copy 3.
      item.number = ++number;
      items.push_back(std::move(item));
    }
    // The last piece has no bar after it, so the test comes after that piece is handled.
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return items;
}

int Popup(std::string_view text) {
  return Runtime::Current().ShowPopup(ParsePopupMenu(text));
}

}  // namespace songloft::platform
