// Fuzzes the environment file: any text parsed, split and applied to
// character tables, name tables and the runtime texts.
#include <cstdint>
#include <string_view>

#include "values/CharacterTables.h"
#include "values/Environment.h"
#include "values/Locale.h"

using namespace songloft;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const values::EnvironmentEntry& entry : values::ParseEnvironmentText(text)) {
    values::SplitEnvironmentValue(entry.value, false);
    values::SplitEnvironmentValue(entry.value, true);
  }
  values::CharacterTables tables;
  values::NameTables names;
  values::LocaleSettings locale;
  values::ApplyEnvironmentText(text, {&tables, &names, &locale});
  return 0;
}
