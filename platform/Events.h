// The numbered events a window's event loop delivers, and the key codes that
// come with keyboard and mouse actions. Every number here is fixed by the
// program: procedures compare against these names only.
#pragma once

namespace songloft::platform {

namespace Event {
inline constexpr int None = 0;
inline constexpr int Accepted = 1;
inline constexpr int NewSelection = 2;
inline constexpr int ScrollUp = 3;
inline constexpr int ScrollDown = 4;
inline constexpr int PageUp = 5;
inline constexpr int PageDown = 6;
inline constexpr int ScrollTop = 7;
inline constexpr int ScrollBottom = 8;
inline constexpr int Locate = 9;
inline constexpr int AlertKey = 15;
inline constexpr int ScrollDrag = 20;
inline constexpr int TabChanging = 21;
inline constexpr int Expanding = 22;
inline constexpr int Contracting = 23;
inline constexpr int Expanded = 24;
inline constexpr int Contracted = 25;
inline constexpr int Selected = 257;
inline constexpr int CloseWindow = 513;
inline constexpr int CloseDown = 514;
inline constexpr int OpenWindow = 515;
inline constexpr int GainFocus = 518;
inline constexpr int Timer = 523;
inline constexpr int Completed = 549;
// The runtime's own: a list (the event's field) can now show a different
// number of rows, as after its window was resized.
inline constexpr int Sized = 561;
}  // namespace Event

// A keyboard key is its virtual-key code plus these modifier bits.
namespace KeyModifier {
inline constexpr int Shift = 0x100;
inline constexpr int Ctrl = 0x200;
inline constexpr int Alt = 0x400;
}  // namespace KeyModifier

// Windows virtual-key codes of the keys the runtime itself gives a meaning.
namespace VirtualKey {
inline constexpr int Enter = 0x0D;
inline constexpr int Space = 0x20;
inline constexpr int PageUp = 0x21;
inline constexpr int PageDown = 0x22;
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int Insert = 0x2D;
inline constexpr int Delete = 0x2E;
inline constexpr int F1 = 0x70;
}  // namespace VirtualKey

// The keys every desktop program gives these actions.
namespace DesktopKey {
inline constexpr int New = 'N' + KeyModifier::Ctrl;    // insert
inline constexpr int Close = 'W' + KeyModifier::Ctrl;  // close the window
inline constexpr int Print = 'P' + KeyModifier::Ctrl;
inline constexpr int Quit = 'Q' + KeyModifier::Ctrl;
}  // namespace DesktopKey

// A list holds at most this many alerted keys.
inline constexpr int MaximumAlertKeys = 255;

// Mouse actions reported as key codes.
namespace MouseKey {
inline constexpr int Left = 1;
inline constexpr int Right = 2;
inline constexpr int Middle = 3;
inline constexpr int LeftDouble = 5;
inline constexpr int RightDouble = 6;
inline constexpr int MiddleDouble = 7;
}  // namespace MouseKey

}  // namespace songloft::platform
