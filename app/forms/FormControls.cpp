// The update forms' building pieces (see FormControls.h).
#include "app/forms/FormControls.h"

#include <utility>

#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/StoredTime.h"
#include "values/TypeCodes.h"

namespace songloft::app {

using platform::ControlDefinition;
using platform::ControlKind;

// The parent is the field number of the tab, sheet or option group that holds the control. The
// default 0 names none, as for the OK, Cancel and Help buttons that stand outside the sheet.
ControlDefinition Control(ControlKind kind, int x, int y, int width, int height, std::string text,
                          int parent) {
  ControlDefinition control = platform::PlacedControl(kind, x, y, width, height, std::move(text));
  control.parent = parent;
  return control;
}

// The control is taken and returned by value, so calls nest around Control and the result can
// still be altered before it is listed.
ControlDefinition WithMessage(ControlDefinition control, std::string message) {
  control.message = std::move(message);
  return control;
}

void FormWindow(platform::WindowDefinition& definition, std::string_view label, std::string caption,
                int width, int height, std::string help_id) {
  definition.label = std::string(label);
  definition.caption = std::move(caption);
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Default;
  definition.width = width;
  definition.height = height;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};
  definition.help_id = std::move(help_id);
}

ControlDefinition Button(int x, int y, int width, int height, std::string text, int parent) {
  return Control(ControlKind::Button, x, y, width, height, std::move(text), parent);
}

ControlDefinition OkButton(int x, int y) {
  ControlDefinition ok = Button(x, y, 45, 14, "OK");
  ok.is_default = true;
  return ok;
}

ControlDefinition HelpButton(int x, int y) {
  ControlDefinition help = Button(x, y, 45, 14, "Help");
  help.action = platform::StandardAction::Help;
  return help;
}

// The three buttons are found by field number alone, so Cancel and Help must directly follow OK in
// the form's numbering: the track form's OK at 11 gives 11, 12 and 13. The recording form asserts
// this order at compile time.
void CentreFormButtons(platform::WindowDefinition& definition, int ok) {
  for (const int button : {ok, ok + 1, ok + 2})
    definition.SetStretch(button, platform::Stretch::Centre);
}

ControlDefinition NotesBox(int x, int y, int width, int height, std::string message, int tab) {
  ControlDefinition notes =
      WithMessage(Control(ControlKind::TextBox, x, y, width, height, "", tab), std::move(message));
  notes.vertical_scroll = true;
  return notes;
}

ControlDefinition HiddenReference(int x, int y, int width, std::string message) {
  ControlDefinition reference =
      WithMessage(Control(ControlKind::Entry, x, y, width, 10, ""), std::move(message));
  reference.format = "n_6";
  reference.hidden = true;
  return reference;
}

// The tab's parent is the sheet; the tab's own field number is in turn the parent of the controls
// shown on it.
ControlDefinition SheetTab(std::string text, int sheet) {
  return Control(ControlKind::Tab, 0, 0, platform::DefaultSize, platform::DefaultSize,
                 std::move(text), sheet);
}

// The descriptor holds the address of the caller's characters, not a copy, so the field must
// outlive the binding. The size is the whole width of the field, not the length of its text.
values::ValueDescriptor TextField(std::span<char> field) {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeString;
  descriptor.size = static_cast<uint32_t>(field.size());
  descriptor.address = field.data();
  return descriptor;
}

values::ValueDescriptor ShortField(int16_t& field) {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeShort;
  descriptor.size = values::kShortWidth;
  descriptor.address = &field;
  return descriptor;
}

// An untyped address lets a caller pass the record's base plus an offset without forming an
// int32_t reference to a misaligned field.
values::ValueDescriptor LongFieldAt(void* address) {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeLong;
  descriptor.size = values::kLongWidth;
  descriptor.address = address;
  return descriptor;
}

// The size is counted in bytes, not digits; the price field passes 2 places.
values::ValueDescriptor DecimalField(std::span<unsigned char> field, uint8_t places) {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeDecimal;
  descriptor.size = static_cast<uint32_t>(field.size());
  descriptor.places = places;
  descriptor.address = field.data();
  return descriptor;
}

void ShowStored(platform::Window& window, int field, platform::WorkText& work,
                const std::string& stored) {
  // The text is loaded first because the control is bound to this buffer: displayed earlier, it
  // would show what was typed.
  work.Load(stored);
  window.Display(field);
}

// Nothing is written to the record here. The recording form assigns its length only when a value
// comes back, so a refused entry leaves the stored one as it was.
std::optional<int16_t> AcceptStoredSeconds(platform::Window& window, int field,
                                           platform::WorkText& work, std::string_view name) {
  // The fields hold whole seconds in 16 bits: a longer time is refused
  // rather than stored wrapped.
  const std::optional<int16_t> seconds = StoredSecondsOfText(work.Text());
  if (!seconds) {
    ShowStandardMessage(message::kRangeError, name, kShortestStoredTimeText,
                        kLongestStoredTimeText);
    // Returning before ShowStored leaves the typed text in the buffer.
    return std::nullopt;
  }
  ShowStored(window, field, work, StoredSecondsText(*seconds));
  return seconds;
}

}  // namespace songloft::app
