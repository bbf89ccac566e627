// Window definitions as data: what a procedure hands the runtime to create a
// window — its frame, placement, font, status bar, menus and controls. The
// runtime copies a definition when the window is created and never changes
// the copy; what changes at run time is the window's state (Runtime.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace songloft::platform {

enum class WindowKind {
  AppFrame,  // the program's MDI frame: menu bar, status bar, holds the MDI children
  MdiChild,  // drawn inside the frame
  TopLevel,  // a window of its own on the desktop
};

enum class Placement { Default, Centred };
enum class FrameKind { Resizable, Dialog, Single, None };
enum class Background { Default, Grey };

// A colour as 0xRRGGBB, or DefaultColour.
inline constexpr std::int32_t DefaultColour = -1;

// A Windows colour value (0x00BBGGRR) as 0xRRGGBB; a negative value stays
// the default.
constexpr std::int32_t ColourFromWindows(std::int32_t windows) {
  if (windows < 0) return DefaultColour;
  return ((windows & 0xFF) << 16) | (windows & 0xFF00) | ((windows >> 16) & 0xFF);
}

struct FontDefinition {
  std::string name;  // empty: the window's (or the system's) font
  int points = 0;    // 0: the default size
  bool bold = false;
  bool italic = false;
  std::int32_t colour = DefaultColour;
};

// What the runtime itself does when a menu item is chosen, before the
// procedure sees the accepted event.
enum class StandardAction {
  None,
  PrintSetup,
  Close,  // posts the close-window event to the window
  Cut,
  Copy,
  Paste,
  Tile,
  Cascade,
  ArrangeIcons,
  Help,
};

struct MenuDefinition {
  std::string text;     // "&File"; empty with separator set for a separator
  int field = 0;        // negative; 0 when the program never refers to it
  std::string message;  // shown in status section 1 while highlighted
  StandardAction action = StandardAction::None;
  bool separator = false;
  bool window_list = false;           // the runtime appends the open MDI children
  int key = 0;                        // a key code that chooses the item; 0 for none
  std::vector<MenuDefinition> items;  // non-empty: a menu or submenu

  static MenuDefinition Separator() {
    MenuDefinition separator_item;
    separator_item.separator = true;
    return separator_item;
  }
  static MenuDefinition Item(int field, std::string text, std::string message,
                             StandardAction action = StandardAction::None) {
    MenuDefinition item;
    item.field = field;
    item.text = std::move(text);
    item.message = std::move(message);
    item.action = action;
    return item;
  }
  static MenuDefinition Menu(int field, std::string text, std::string message,
                             std::vector<MenuDefinition> items) {
    MenuDefinition menu = Item(field, std::move(text), std::move(message));
    menu.items = std::move(items);
    return menu;
  }
};

// Control kinds. The view draws the kinds it knows and shows any other as
// an empty placeholder, so adding a kind never breaks an existing window.
enum class ControlKind {
  Prompt,
  Text,  // static text
  Button,
  Entry,
  TextBox,
  Check,
  Option,
  Radio,
  DropList,
  Spin,
  Sheet,
  Tab,
  Progress,
  List,
  Tree,
  Image,
  Region,
  Line,
  Box,
  Group,
  Chart,  // a bar chart of labelled figures (Chart.h)
};

inline constexpr int DefaultSize = -1;  // width or height: the control's natural size

// How a control uses the room its window gains when resized (StretchRule.h).
enum class Stretch {
  None,    // keeps its size; moves with the edges it faces
  Grow,    // takes the room, shared with the growing controls beside it
  Fit,     // scaled with the window's other fitting controls, keeping proportions
  Centre,  // keeps its size; stays as far from the middle across, moves as None down
};

struct ControlDefinition {
  ControlKind kind = ControlKind::Prompt;
  int x = 0;
  int y = 0;
  int width = DefaultSize;
  int height = DefaultSize;
  std::string text;
  std::string message;  // shown in status section 1 while the control has the focus
  std::string tip;
  FontDefinition font;
  bool hidden = false;
  bool disabled = false;
  bool is_default = false;  // the button pressed by Enter
  bool centred = false;     // text alignment
  bool horizontal_scroll = false;
  bool vertical_scroll = false;
  std::string format;      // kind-specific: list format, entry picture, "|"-separated choices
  bool immediate = false;  // lists: report scrolling as events and never scroll by themselves;
                           // entries: report each edit as a new selection
  int open_rows = 0;       // drop-down lists: choices shown when open (0: the toolkit's own)
  std::string true_value = "1";  // check boxes: what the variable holds when checked
  std::string false_value = "0";
  int range_low = 0;  // progress bars and spin boxes
  int range_high = 100;
  int step = 1;
  int parent = 0;  // field number of the sheet or tab holding it, 0 for the window
  StandardAction action = StandardAction::None;
  bool boxed = true;  // option groups: a frame drawn round the choices
  // Buttons: a key code that presses the button from anywhere in its window
  // (the desktop's usual keys, such as Ctrl+N for an insert); 0 for none.
  int key = 0;
  // Lists: the sheet whose tabs choose the list's order, and for each
  // column the tab (from 1) ordering by its field, 0 for none.
  int order_sheet = 0;
  std::vector<int> column_tabs;
  Stretch stretch = Stretch::None;
};

struct WindowDefinition;

// The key that presses a control from anywhere in its window: its own, or
// F1 for the window's help button.
int ControlKey(const ControlDefinition& control);

// What a screen reader calls the control at index of the definition: a
// button's or box's own text, or for an entry, list or drop-down the
// prompt just before it (else its status message), without the mnemonic's
// "&" and a trailing ":". Empty for none.
std::string AccessibleName(const WindowDefinition& definition, std::size_t index);

// A control of a kind placed at x, y with a size, and its text: how most
// definitions start each control before setting what is particular to it.
inline ControlDefinition PlacedControl(ControlKind kind, int x, int y, int width, int height,
                                       std::string text = {}) {
  ControlDefinition control;
  control.kind = kind;
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.text = std::move(text);
  return control;
}

struct WindowDefinition {
  std::string label;  // "APPFRAME", "BROWSERECORDINGS$QUICKWINDOW"
  std::string caption;
  WindowKind kind = WindowKind::TopLevel;
  Placement placement = Placement::Default;
  int x = 0;  // dialog units, used with Placement::Default when width > 0
  int y = 0;
  int width = 0;
  int height = 0;
  bool opens_maximised = false;
  FrameKind frame = FrameKind::Resizable;
  bool system_menu = true;
  bool maximise_box = false;
  Background background = Background::Default;
  FontDefinition font;
  int timer = 0;                     // hundredths of a second; 0 for none
  std::vector<int> status_sections;  // widths; negative is a minimum taking the rest
  std::string help_id;
  std::vector<MenuDefinition> menus;        // the menu bar
  std::vector<ControlDefinition> controls;  // field number = index + 1

  // Sets how the control of `field` uses the room a resized window gains.
  void SetStretch(int field, Stretch how) {
    controls.at(static_cast<std::size_t>(field - 1)).stretch = how;
  }
};

}  // namespace songloft::platform
