// The environment file beside the program ("songloft.ENV"): lines of
// key=value read at start that replace the month names, the 12-hour clock
// texts, the character tables, the digraphs, the button captions and
// runtime messages. A malformed line is ignored; a missing file is no error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "values/CharacterTables.h"
#include "values/Locale.h"

namespace songloft::values {

inline constexpr size_t kEnvironmentKeyLength = 31;
inline constexpr size_t kEnvironmentValueLength = 255;
inline constexpr char kEnvironmentEndOfFile = 26;
inline constexpr std::string_view kEnvironmentExtension = ".ENV";

struct EnvironmentEntry {
  std::string key;    // as written, blanks removed
  std::string value;  // leading and trailing blanks and tabs removed
};

// The program's file name with its extension replaced by ".ENV" (appended
// when it has none).
std::string EnvironmentFilePath(const std::string& program_path);

// The key=value lines of the text, up to the end-of-file character 26.
std::vector<EnvironmentEntry> ParseEnvironmentText(std::string_view text);

// The items of a value: split at commas, or, when it begins with a double
// quote, blank- or comma-separated items that may be quoted ("" inside a
// quoted item is one quote). A whole value is one item (the first item of a
// quoted one).
std::vector<std::string> SplitEnvironmentValue(std::string_view value, bool whole);

// What the file's keys change; runtime texts (buttons, messages) are the
// process's own table of values/RuntimeTexts.h.
struct EnvironmentTargets {
  CharacterTables* tables;
  NameTables* names;
  const LocaleSettings* locale;  // for "ZELAMPM=WINDOWS"
};

void ApplyEnvironmentEntries(const std::vector<EnvironmentEntry>& entries,
                             const EnvironmentTargets& targets);
void ApplyEnvironmentText(std::string_view text, const EnvironmentTargets& targets);

// Reads and applies the file to the process's tables; false when there is no
// file to read.
bool ApplyEnvironmentFile(const std::string& path);

}  // namespace songloft::values
