// The replaceable texts of the window runtime.
#include "values/RuntimeTexts.h"

#include <array>
#include <map>

namespace songloft::values {
namespace {

// Keeps button captions and numbered messages in one store for the whole process, which the
// getters copy from and the setters overwrite. Captions start from this table and can return to
// it; messages have no defaults here, so clearing them leaves no overrides. The table's order must
// match the button indexes.
constexpr std::array<const char*, kButtonCount> kDefaultCaptions = {
    "OK", "&Yes", "&No", "&Abort", "&Retry", "&Ignore", "Cancel", "&Help"};

struct Texts {
  std::array<std::string, kButtonCount> captions;
  std::map<int, std::string> messages;
  Texts() { ResetCaptions(); }
  void ResetCaptions() {
    for (int i = 0; i < kButtonCount; ++i) captions[i] = kDefaultCaptions[i];
  }
};

Texts& Store() {
  static Texts texts;
  return texts;
}

}  // namespace

std::string ButtonCaption(int index) {
  if (index < 0 || index >= kButtonCount) return {};
  return Store().captions[index];
}

std::string ButtonCaptionForValue(int button_value) {
  for (int index = 0; index < kButtonCount; ++index) {
    // Only a single bit matches: 64 is 1 << 6 and gives "Cancel" by default, while 3 gives an
    // empty text.
    if (button_value == (1 << index)) return ButtonCaption(index);
  }
  return {};
}

void SetButtonCaption(int index, std::string caption) {
  if (index < 0 || index >= kButtonCount) return;
  Store().captions[index] = std::move(caption);
}

void ResetButtonCaptions() {
  Store().ResetCaptions();
}

std::optional<std::string> RuntimeMessageOverride(int number) {
  const auto& messages = Store().messages;
  // An override set to an empty text is still found, unlike a number never set.
  const auto found = messages.find(number);
  if (found == messages.end()) return std::nullopt;
  return found->second;
}

void SetRuntimeMessageOverride(int number, std::string text) {
  Store().messages[number] = std::move(text);
}

void ClearRuntimeMessageOverrides() {
  Store().messages.clear();
}

}  // namespace songloft::values
