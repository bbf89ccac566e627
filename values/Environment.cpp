// Reading and applying the environment file.
#include "values/Environment.h"

#include <optional>

#include "values/Charset.h"
#include "values/ReadFile.h"
#include "values/RuntimeTexts.h"
#include "values/WindowsLetters.h"

namespace songloft::values {
namespace {

// Turns key=value text into changes to the character tables, the name tables and the process's
// runtime texts. ApplyEnvironmentFile reads the file, ParseEnvironmentText cuts it into entries,
// and one EnvironmentApplier takes them in file order, splitting each value with
// SplitEnvironmentValue and passing the items to the routine for its key. The character set chosen
// by ZELCHARSET carries over between entries, so that line affects the lines after it and not
// those before. The character tables are changed in place, while the name tables are edited in a
// copy and stored at the end.
constexpr std::string_view kWindowsForm = "WINDOWS";
constexpr std::string_view kOemCharset = "OEM";
constexpr std::string_view kMessagePrefix = "ZELMSG";
constexpr size_t kDigraphItemLength = 3;
constexpr size_t kMonthCount = 12;
// Nine digits keep the number within a 32-bit int: the largest is 999999999, while ten digits
// could pass 2147483647.
constexpr size_t kMaxMessageNumberDigits = 9;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}
bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 32;
}

// Changes a to z and leaves other bytes alone whatever the C locale, so accented letters match by
// exact byte.
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return AsciiUpper(a) == AsciiUpper(b);
}

// ZELMSG followed by digits only: the message number.
std::optional<int> MessageNumber(const std::string& upper_key) {
  // A key shorter than the prefix compares as different, so no length check is needed. The key
  // must already be in upper case.
  if (upper_key.compare(0, kMessagePrefix.size(), kMessagePrefix) != 0) return std::nullopt;
  const std::string_view digits = std::string_view(upper_key).substr(kMessagePrefix.size());
  // The bare prefix is no message key. Leading zeros count towards the limit: ZELMSG007 gives 7,
  // but a tenth digit refuses the key.
  if (digits.empty() || digits.size() > kMaxMessageNumberDigits) return std::nullopt;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// One object must serve a whole list of entries, because oem_ carries over from each to the next.
// It copies the pointers, not the tables behind them, so the tables must outlive it.
class EnvironmentApplier {
 public:
  explicit EnvironmentApplier(const EnvironmentTargets& targets) : targets_(targets) {}

  // An unknown key falls through the whole chain and changes nothing.
  void Apply(const EnvironmentEntry& entry) {
    const std::string key = AsciiUpper(entry.key);
    const std::optional<int> message = MessageNumber(key);
    // A comma is data in a collating order or a message text, so these values stay one item.
    const bool whole = key == "ZELCOLSEQ" || message.has_value();
    std::vector<std::string> items = SplitEnvironmentValue(entry.value, whole);
    // Must come before the OEM conversion below: ApplyCollatingOrder needs the bytes as written
    // and converts them itself for the other table.
    if (key == "ZELCOLSEQ") {
      ApplyCollatingOrder(items.empty() ? std::string() : items.front());
      return;
    }
    if (oem_) {
      for (std::string& item : items) item = OemToAnsi(item);
    }
    if (message) {
      if (!items.empty()) SetRuntimeMessageOverride(*message, items.front());
    } else if (key == "ZELCHARSET") {
      // A value other than OEM, an empty one included, turns conversion off again for the entries
      // that follow.
      oem_ = !items.empty() && SameLetters(items.front(), kOemCharset);
    } else if (key == "ZELCASE") {
      ApplyCase(items);
    } else if (key == "ZELMONTH") {
      ApplyMonths(items, targets_.names->long_months, kLongMonthNameLength);
    } else if (key == "ZELMON") {
      ApplyMonths(items, targets_.names->short_months, kShortMonthNameLength);
    } else if (key == "ZELAMPM") {
      ApplyMorningAfternoon(items);
    } else if (key == "ZELDIGRAPH") {
      ApplyDigraphs(items);
    } else if (key == "ZELBUTTON") {
      // Items match buttons by position. Surplus items are dropped, and buttons without an item
      // keep their caption.
      for (size_t i = 0; i < items.size() && i < static_cast<size_t>(kButtonCount); ++i) {
        SetButtonCaption(static_cast<int>(i), items[i]);
      }
    }
  }

 private:
  bool IsWindowsForm(const std::vector<std::string>& items) const {
    return items.size() == 1 && SameLetters(items.front(), kWindowsForm);
  }

  // The list goes unchanged to the table of its own character set and,
  // converted, to the other.
  void ApplyCollatingOrder(const std::string& order) {
    CharacterTables& tables = *targets_.tables;
    // "ZELCOLSEQ=" arrives here as one empty item and so restores the default order.
    if (order.empty()) {
      tables.ResetCollation();
      return;
    }
    if (SameLetters(order, kWindowsForm)) {
      // The built-in order is in the Windows character set, so the OEM table gets the converted
      // copy whatever oem_ says.
      const std::string windows = WindowsCollatingOrder();
      tables.SetWindowsWeights(WeightsFromOrder(windows));
      tables.SetOemWeights(WeightsFromOrder(AnsiToOem(windows)));
    } else if (oem_) {
      tables.SetOemWeights(WeightsFromOrder(order));
      tables.SetWindowsWeights(WeightsFromOrder(OemToAnsi(order)));
    } else {
      tables.SetWindowsWeights(WeightsFromOrder(order));
      tables.SetOemWeights(WeightsFromOrder(AnsiToOem(order)));
    }
  }

  void ApplyCase(const std::vector<std::string>& items) {
    CharacterTables& tables = *targets_.tables;
    if (IsWindowsForm(items)) {
      tables.ClearHighCasePairs();
      for (const auto& [upper, lower] : WindowsCasePairs()) tables.SetHighCasePair(upper, lower);
      return;
    }
    // Without exactly two strings the present pairs stay; they are cleared only once replacements
    // are at hand.
    if (items.size() != 2) return;
    tables.ClearHighCasePairs();
    const std::string& upper = items[0];
    const std::string& lower = items[1];
    // Letters pair up by position, and the longer string's surplus is ignored.
    for (size_t i = 0; i < upper.size() && i < lower.size(); ++i) {
      tables.SetHighCasePair(upper[i], lower[i]);  // pairs below 128 are refused
    }
  }

  static void ApplyMonths(const std::vector<std::string>& items,
                          std::array<std::string, 12>& months, size_t length) {
    // A short list replaces the first months and leaves the rest: two items change January and
    // February. An empty item blanks its month.
    for (size_t i = 0; i < items.size() && i < kMonthCount; ++i) {
      months[i] = items[i].substr(0, length);
    }
  }

  void ApplyMorningAfternoon(const std::vector<std::string>& items) {
    NameTables& names = *targets_.names;
    if (IsWindowsForm(items)) {
      names.morning = targets_.locale->morning.substr(0, kMorningAfternoonLength);
      names.afternoon = targets_.locale->afternoon.substr(0, kMorningAfternoonLength);
      return;
    }
    // One item changes the morning text alone; the afternoon text needs a second.
    if (!items.empty()) names.morning = items[0].substr(0, kMorningAfternoonLength);
    if (items.size() > 1) names.afternoon = items[1].substr(0, kMorningAfternoonLength);
  }

  void ApplyDigraphs(const std::vector<std::string>& items) {
    std::vector<Digraph> digraphs;
    for (const std::string& item : items) {
      // An item that is not exactly three bytes is skipped without using up a place, so later good
      // items still count until the table is full.
      if (item.size() != kDigraphItemLength || digraphs.size() == kMaxDigraphs) continue;
      digraphs.push_back(Digraph{item[0], item[1], item[2]});
    }
    // The new list replaces the old one even when no item qualified, so an empty value removes the
    // digraphs.
    targets_.tables->SetDigraphs(std::move(digraphs));
  }

  EnvironmentTargets targets_;
  bool oem_ = false;
};

}  // namespace

std::string EnvironmentFilePath(const std::string& program_path) {
  const size_t slash = program_path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The last dot may belong to a directory: in "/opt/app.d/run" it lies before the name, so the
  // result is "/opt/app.d/run.ENV".
  const size_t dot = program_path.rfind('.');
  // A dot that starts the name (".hidden") is no extension.
  if (dot != std::string::npos && dot > name_start) {
    return program_path.substr(0, dot) + std::string(kEnvironmentExtension);
  }
  return program_path + std::string(kEnvironmentExtension);
}

std::vector<EnvironmentEntry> ParseEnvironmentText(std::string_view text) {
  std::vector<EnvironmentEntry> entries;
  size_t i = 0;
  // Character 26 ends the text wherever it stands, even within a key or value; what was read of a
  // value by then is kept.
  auto at_end = [&] { return i >= text.size() || text[i] == kEnvironmentEndOfFile; };
  auto skip_line = [&] {
    while (!at_end() && !IsLineEnd(text[i])) ++i;
  };
  while (!at_end()) {
    if (IsLineEnd(text[i])) {
      ++i;
      continue;
    }
    EnvironmentEntry entry;
    bool has_equals = false;
    while (!at_end()) {
      const char c = text[i];
      if (c == '=') {
        has_equals = true;
        ++i;
        break;
      }
      // A tab counts as a control character, so a tab before "=" drops the whole line.
      if (IsControl(c)) break;  // ends the key: a line without "="
      ++i;
      // Blanks vanish anywhere in the key: "ZEL MON =" reads as ZELMON.
      if (c == ' ') continue;
      if (entry.key.size() < kEnvironmentKeyLength) entry.key.push_back(c);
    }
    if (!has_equals) {
      skip_line();
      continue;
    }
    while (!at_end() && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (!at_end() && !IsLineEnd(text[i])) {
      // Excess characters are dropped but still stepped over, so the rest of a long line is not
      // taken for a new one.
      if (entry.value.size() < kEnvironmentValueLength) entry.value.push_back(text[i]);
      ++i;
    }
    while (!entry.value.empty() && (entry.value.back() == ' ' || entry.value.back() == '\t')) {
      entry.value.pop_back();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> SplitEnvironmentValue(std::string_view value, bool whole) {
  std::vector<std::string> items;
  // The first character chooses the syntax. In the plain form each comma separates and blanks are
  // kept, so "a,,b" gives three items, the middle one empty.
  if (value.empty() || value.front() != '"') {
    if (whole) {
      // An empty value still yields one empty item here, which is how a message or collating order
      // can be set to nothing.
      items.emplace_back(value);
      return items;
    }
    if (value.empty()) return items;
    size_t start = 0;
    while (true) {
      const size_t comma = value.find(',', start);
      items.emplace_back(value.substr(start, comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return items;
  }
  // In the quoted form a run of blanks and commas is one separator: "a",,"b" gives two items, and
  // an empty item has to be written "".
  size_t i = 0;
  auto is_separator = [](char c) { return c == ' ' || c == ','; };
  while (true) {
    while (i < value.size() && is_separator(value[i])) ++i;
    if (i >= value.size()) break;
    std::string item;
    if (value[i] == '"') {
      ++i;
      // A doubled quote adds one quote and reading goes on; a single one closes the item. Without
      // a closing quote the item runs to the end of the value.
      while (i < value.size()) {
        if (value[i] == '"') {
          if (i + 1 < value.size() && value[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(value[i++]);
      }
    } else {
      while (i < value.size() && !is_separator(value[i])) item.push_back(value[i++]);
    }
    items.push_back(std::move(item));
    if (whole) break;
  }
  return items;
}

void ApplyEnvironmentEntries(const std::vector<EnvironmentEntry>& entries,
                             const EnvironmentTargets& targets) {
  EnvironmentApplier applier(targets);
  for (const EnvironmentEntry& entry : entries) applier.Apply(entry);
}

void ApplyEnvironmentText(std::string_view text, const EnvironmentTargets& targets) {
  ApplyEnvironmentEntries(ParseEnvironmentText(text), targets);
}

bool ApplyEnvironmentFile(const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return false;
  // Starting from a copy of the current names keeps those the file does not mention.
  // ZELAMPM=WINDOWS reads the current locale, so SetCurrentLocale has to be called first.
  NameTables names = CurrentNames();
  ApplyEnvironmentText(*text,
                       EnvironmentTargets{&MutableCharacterTables(), &names, &CurrentLocale()});
  SetCurrentNames(names);
  return true;
}

}  // namespace songloft::values
