// Field values as exported text and back (see ExchangeFields.h).
#include "app/exchange/ExchangeFields.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "app/catalogue/StoredTime.h"
#include "app/exchange/ExchangeCatalogue.h"
#include "values/Dates.h"
#include "values/PackedDecimal.h"
#include "values/RecordIntegers.h"
#include "values/TypedEntry.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

namespace type = driver::field_type;

// Turns the bytes of one declared field into document text and back. FormOf chooses the form, and
// FieldExportText and StoreFieldText both branch on it, so a form added to one needs its
// counterpart in the other. Numbers, times and dates all pass through ReadInteger and
// WriteInteger, which add the field's offset to the start of the record. The storing functions
// answer with an empty string for success or with the end of a sentence that says why the text was
// refused.
int64_t ReadInteger(const FieldDeclaration& field, const uint8_t* record) {
  return values::ReadIntegerField(field.type, record + field.offset);
}

// The result must be looked at wherever the value comes unchecked from a document: false becomes
// the reason given for the refused text.
bool WriteInteger(const FieldDeclaration& field, int64_t value, uint8_t* record) {
  return values::WriteIntegerField(field.type, record + field.offset, value);
}

// The whole text must be one number: "12a", " 12" and "+12" give none, and so does a number beyond
// 64 bits. A leading minus is taken.
std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, code] = std::from_chars(text.data(), end, value);
  if (text.empty() || code != std::errc() || at != end) return std::nullopt;
  return value;
}

// Exactly `count` digits at `at`.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
  // Checked before any character is read, so callers may ask for places beyond the end of a short
  // text and simply get none.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// An optional sign, digits, and at most `places` after a point.
bool IsDecimalText(std::string_view text, uint8_t places) {
  // With two places "12.9" and "-3" pass, while "12.999", "5." and ".5" do not: a point needs
  // digits on both sides.
  size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t digits = 0;
  size_t fraction = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') {
      (point ? fraction : digits) += 1;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0 && fraction <= places && (!point || fraction > 0);
}

bool IsSecondsField(const FieldDeclaration& field) {
  return HoldsStoredSeconds(field.name);
}

}  // namespace

// The order of the tests matters: a time field is known by its name and must be found before the
// picture is looked at, and whatever no test claims is a plain integer.
FieldForm FormOf(const FieldDeclaration& field) {
  if (field.type == type::kString) return FieldForm::kText;
  if (field.type == type::kDecimal) return FieldForm::kPrice;
  if (IsSecondsField(field)) return FieldForm::kSeconds;
  if (!field.picture.empty() && field.picture[0] == 'D') return FieldForm::kDate;
  return FieldForm::kInteger;
}

std::string SecondsText(int32_t seconds) {
  char text[24];
  // 3725 seconds give "1:02:05"; the hours are not padded and may run to more than two digits.
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

int32_t SecondsOfText(std::string_view text) {
  const size_t first = text.find(':');
  // One or two digits of hours must stand before the first colon; the other parts are then found
  // by their distance from it.
  if (first == std::string_view::npos || first == 0 || first > 2) return -1;
  const std::optional<int> hours = Digits(text, 0, first);
  const std::optional<int> minutes = Digits(text, first + 1, 2);
  const std::optional<int> seconds = Digits(text, first + 4, 2);
  // For "1:02:05" the colon is at 1, the minutes at 2, the seconds at 5 and the length is 7. The
  // length is compared before the second colon is looked up, so that lookup stays inside the text.
  if (!hours || !minutes || !seconds || text.size() != first + 6 || text[first + 3] != ':' ||
      *minutes > 59 || *seconds > 59) {
    return -1;
  }
  const int32_t total = *hours * 3600 + *minutes * 60 + *seconds;
  return total > kLongestStoredSeconds ? -1 : total;
}

int32_t SerialOfIsoDate(std::string_view text) {
  const std::optional<int> year = Digits(text, 0, 4);
  const std::optional<int> month = Digits(text, 5, 2);
  const std::optional<int> day = Digits(text, 8, 2);
  // The length is tested before the dashes are, as a shorter text has no characters at those
  // places.
  if (text.size() != 10 || !year || !month || !day || text[4] != '-' || text[7] != '-' ||
      *year < values::kFirstYear) {
    return -1;
  }
  const int32_t serial = values::Date(*month, *day, *year);
  return serial > 0 ? serial : -1;
}

std::string IsoDate(int32_t serial) {
  values::DateParts parts;
  if (serial == values::kNoDate || values::SplitDate(serial, parts) != 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
  return text;
}

std::string FieldExportText(const FieldDeclaration& field, const uint8_t* record) {
  const auto* bytes = record + field.offset;
  switch (FormOf(field)) {
    case FieldForm::kText:
      return values::WindowsToUtf8(
          FieldText(std::span(reinterpret_cast<const char*>(bytes), field.size)));
    case FieldForm::kPrice:
      return values::DecimalToText(values::RoundDecimal(
          values::ReadPackedDecimal(bytes, field.size, field.places, values::SignKind::Leading),
          field.places));
    case FieldForm::kSeconds: {
      const int64_t seconds = ReadInteger(field, record);
      // A negative time goes out as "-5", since SecondsText would make "0:00:-5" of it, which
      // SecondsOfText refuses.
      return seconds < 0 ? std::to_string(seconds) : SecondsText(static_cast<int32_t>(seconds));
    }
    case FieldForm::kDate: {
      const auto serial = static_cast<int32_t>(ReadInteger(field, record));
      if (serial == values::kNoDate) return {};
      const std::string iso = IsoDate(serial);
      // A serial that IsoDate cannot split is written as its number, so that it differs from the
      // empty text of a missing date.
      return iso.empty() ? std::to_string(serial) : iso;
    }
    case FieldForm::kInteger:
      break;
  }
  return std::to_string(ReadInteger(field, record));
}

// A text or price that is refused leaves the record's bytes as they were, since both are checked
// in full before anything is written.
std::string StoreFieldText(const FieldDeclaration& field, std::string_view text, uint8_t* record) {
  auto* bytes = record + field.offset;
  switch (FormOf(field)) {
    case FieldForm::kText: {
      std::string windows;
      if (!values::Utf8ToWindows(text, &windows))
        return "holds a character outside the Windows character set";
      // A record's text ends at its first zero byte wherever it is read.
      if (windows.find('\0') != std::string::npos) return "holds a zero byte";
      while (!windows.empty() && windows.back() == ' ') windows.pop_back();
      // The length is counted after conversion and without trailing blanks, so a letter that takes
      // two bytes in UTF-8 counts once and padding never makes a text too long.
      if (windows.size() > field.size)
        return "is longer than " + std::to_string(field.size) + " characters";
      AssignText(std::span(reinterpret_cast<char*>(bytes), field.size), windows);
      return {};
    }
    case FieldForm::kPrice: {
      // Packed decimals hold two digits a byte, less one half-byte for the sign. Four bytes with
      // two places leave 4 * 2 - 1 - 2 = 5 digits before the point, so 99999.99 is the largest
      // amount.
      const uint8_t integer_digits = static_cast<uint8_t>(field.size * 2 - 1 - field.places);
      const std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
      const size_t point = digits.find('.');
      // Leading zeros count as digits too: with room for five, "000001.00" is refused.
      if (!IsDecimalText(text, field.places) ||
          (point == std::string_view::npos ? digits.size() : point) > integer_digits) {
        return "is no amount of money";
      }
      values::WritePackedDecimal(values::DecimalFromText(text), bytes, field.size, field.places,
                                 values::SignKind::Leading);
      return {};
    }
    case FieldForm::kSeconds: {
      if (text.empty()) return WriteInteger(field, 0, record) ? "" : "is no time";
      // Without a colon only a negative number is taken, the form the export gives a negative
      // time. "-5" is stored as it is, while "90" is refused rather than read as seconds.
      if (text.find(':') == std::string_view::npos) {
        const std::optional<int64_t> seconds = ParseInteger(text);
        if (seconds && *seconds < 0 && WriteInteger(field, *seconds, record)) return {};
        return "is no time (h:mm:ss)";
      }
      const int32_t seconds = SecondsOfText(text);
      if (seconds < 0) return "is no time (h:mm:ss) up to " + std::string(kLongestStoredTimeText);
      WriteInteger(field, seconds, record);
      return {};
    }
    case FieldForm::kDate: {
      if (text.empty()) return WriteInteger(field, values::kNoDate, record) ? "" : "is no date";
      // The search starts at the second character, so a leading minus does not make "-5" an ISO
      // date: it is read as a serial, and "2024-05-01" goes on to SerialOfIsoDate.
      if (text.find('-', 1) == std::string_view::npos) {
        const std::optional<int64_t> serial = ParseInteger(text);
        // The serial is not held against the calendar, so that the plain numbers the export writes
        // for odd serials come back unchanged.
        if (serial && WriteInteger(field, *serial, record)) return {};
        // Written as the catalogue shows it: "05/01/24", "5/1/2024".
        if (!serial && values::ReadsTyped(field.picture)) {
          // Reached only when the text is no plain number; the reader's own reason is passed on
          // when it refuses the text.
          const values::TypedValue read = values::ReadTypedDate(text, field.picture);
          if (read.ok && WriteInteger(field, read.value, record)) return {};
          if (!read.ok) return read.why;
        }
        return "is no date (YYYY-MM-DD)";
      }
      const int32_t serial = SerialOfIsoDate(text);
      if (serial < 0) return "is no date (YYYY-MM-DD) between 1801 and 2099";
      WriteInteger(field, serial, record);
      return {};
    }
    case FieldForm::kInteger:
      break;
  }
  // An empty text is refused here, unlike for times and dates, where it stands for zero and for no
  // date.
  const std::optional<int64_t> value = ParseInteger(text);
  if (!value || !WriteInteger(field, *value, record)) return "is no whole number that fits";
  return {};
}

std::string StoreNotesText(const FileDeclaration& declaration, std::string_view text,
                           std::string& notes) {
  if (!values::Utf8ToWindows(text, &notes))
    return "holds a character outside the Windows character set";
  // Must come before the trimming: TrimmedNotes also drops zero bytes at the end, which would then
  // pass unnoticed.
  if (notes.find('\0') != std::string::npos) return "holds a zero byte";
  notes = TrimmedNotes(notes);
  // By now `notes` already holds the converted text, so a caller must go by the returned reason
  // and not by whether `notes` is filled.
  if (notes.size() > declaration.memo.maximum_size) {
    return "is longer than " + std::to_string(declaration.memo.maximum_size) + " characters";
  }
  return {};
}

}  // namespace songloft::app::exchange
