// The pieces the update forms' window definitions and bindings are built
// from: controls by kind and place, the form window's common properties,
// and descriptors binding a control to a record field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Window.h"
#include "platform/WindowDefinition.h"
#include "platform/WorkBuffers.h"
#include "values/Value.h"

namespace songloft::app {

platform::ControlDefinition Control(platform::ControlKind kind, int x, int y, int width, int height,
                                    std::string text, int parent = 0);
platform::ControlDefinition WithMessage(platform::ControlDefinition control, std::string message);
// An MDI child at the default place, with a system menu and a maximise
// box, grey, in "MS Sans Serif" 8.
void FormWindow(platform::WindowDefinition& definition, std::string_view label, std::string caption,
                int width, int height, std::string help_id);
platform::ControlDefinition Button(int x, int y, int width, int height, std::string text,
                                   int parent = 0);
platform::ControlDefinition OkButton(int x, int y);
platform::ControlDefinition HelpButton(int x, int y);
// Keeps the OK button at field `ok` and the Cancel and Help after it in the
// middle across when the form is resized.
void CentreFormButtons(platform::WindowDefinition& definition, int ok);
platform::ControlDefinition NotesBox(int x, int y, int width, int height, std::string message,
                                     int tab);
platform::ControlDefinition HiddenReference(int x, int y, int width, std::string message);
platform::ControlDefinition SheetTab(std::string text, int sheet);

values::ValueDescriptor TextField(std::span<char> field);
values::ValueDescriptor ShortField(int16_t& field);
// A 4-byte integer at address, which may be unaligned (a packed record's).
values::ValueDescriptor LongFieldAt(void* address);
// A decimal field of `size` bytes with `places` digits after the point.
values::ValueDescriptor DecimalField(std::span<unsigned char> field, uint8_t places);

// An entry the form reads itself, once its change is accepted: shows the
// stored value again, through the entry's picture, so that the person sees
// what was stored rather than what was typed.
void ShowStored(platform::Window& window, int field, platform::WorkText& work,
                const std::string& stored);

// A length typed into a duration entry (REC:LENGTH, TRA:TRACK_TIME) as the
// seconds to store, shown again as stored; nothing, after a "Range Error"
// naming the field, when it is no time or does not fit.
std::optional<int16_t> AcceptStoredSeconds(platform::Window& window, int field,
                                           platform::WorkText& work, std::string_view name);

}  // namespace songloft::app
