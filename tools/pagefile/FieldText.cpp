// Field values as text and back (see FieldText.h).
#include "tools/pagefile/FieldText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "app/catalogue/StoredTime.h"
#include "driver/FileControlBlock.h"
#include "values/PackedDecimal.h"
#include "values/Picture.h"
#include "values/PictureFormat.h"
#include "values/RecordIntegers.h"
#include "values/TypedEntry.h"
#include "values/Value.h"

namespace songloft::tools {
namespace {

namespace type = driver::field_type;

bool IsString(uint8_t code) {
  return code == type::kString || code == type::kCString || code == type::kPString;
}

bool IsDecimal(uint8_t code) {
  return code == type::kDecimal || code == type::kPackedDecimal;
}

std::string Trimmed(std::string_view text) {
  // Only blanks are dropped. A tab or line end stays in the text and makes PlainDecimal refuse it.
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// A picture that does not compile, or that is of another kind, counts as no picture at all.
bool IsDateOrTimePicture(const std::string& picture) {
  if (picture.empty()) return false;
  const values::CompiledPicture compiled = values::CompilePicture(picture);
  return compiled.valid &&
         (compiled.kind == values::PictureKind::Date || compiled.kind == values::PictureKind::Time);
}

bool ParseInteger(std::string_view text, int64_t* value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  // from_chars takes a leading minus but not a plus, so the plus is stepped over here.
  if (*begin == '+') ++begin;
  auto [end, failure] = std::from_chars(begin, text.data() + text.size(), *value);
  // The whole text must be used up: "12a" stops early and is refused, and a number beyond 64 bits
  // comes back as a failure instead of wrapping.
  return failure == std::errc() && end == text.data() + text.size();
}

// Digits with an optional sign and fraction; nothing else.
bool PlainDecimal(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  size_t digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') {
      ++digits;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is needed, on either side of the point: "5." and "-.5" pass, while "." and
  // "-" do not. An exponent such as "1e3" has already been refused in the loop.
  return digits > 0;
}

// Bytes are written in record order, high half first, so 0A FF gives "0x0AFF". The last branch of
// StoreColumn reads exactly this form back.
std::string Hex(const uint8_t* bytes, uint32_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (uint32_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

// Dump writes picture text blank-trimmed; the picture reads it in its full
// width, padded as it would have been written (a time under ten hours keeps
// a leading blank, " 0:00:48"). The value is the one whose text is `text`.
bool ReadThroughPicture(std::string_view text, const std::string& picture, int64_t* value) {
  const std::string trimmed = Trimmed(text);
  // Formatting 1 serves to measure how wide the picture's output is. For a width of 8, "0:00:48"
  // is tried as it is, then with the blank in front, then with the blank behind.
  const size_t width = values::Format(values::Value::FromInteger(1), picture).size();
  std::vector<std::string> tries{trimmed};
  if (trimmed.size() < width) {
    tries.push_back(std::string(width - trimmed.size(), ' ') + trimmed);
    tries.push_back(trimmed + std::string(width - trimmed.size(), ' '));
  }
  for (const std::string& written : tries) {
    const int64_t read = values::Deformat(written, picture).ToInteger();
    // A reading counts only if formatting it gives the same text again. This refuses a text that
    // the picture understands in part, where Deformat alone would still return some number.
    if (Trimmed(values::Format(values::Value::FromInteger(read), picture)) == trimmed) {
      // Dump writes nothing for 0; a text that 1 shows as well (a time of
      // midnight, " 0:00:00") stands for 1.
      *value = read == 0 && !trimmed.empty() &&
                       Trimmed(values::Format(values::Value::FromInteger(1), picture)) == trimmed
                   ? 1
                   : read;
      return true;
    }
  }
  return false;
}

// A date or time of a picture of digits, its parts between the separators
// whatever their width; a length fills its parts from the right ("47:03").
// The reason when it is none.
std::string ReadTyped(std::string_view text, const Column& column, int64_t* value) {
  const values::CompiledPicture compiled = values::CompilePicture(column.picture);
  values::TypedValue read;
  // Whatever is not a date is read as a time. That holds because ColumnsOf leaves a picture on a
  // column only when it is one or the other.
  if (compiled.kind == values::PictureKind::Date) {
    read = values::ReadTypedDate(text, column.picture);
  } else {
    read = values::ReadTypedTime(
        text, column.picture,
        column.stored_seconds ? values::TimeFill::kDuration : values::TimeFill::kClock);
    // A time of day written as all zeros is midnight, as dump writes it,
    // unlike the "no time" of an empty text.
    if (read.ok && read.value == 0 && !column.stored_seconds &&
        text.find_first_of("0123456789") != std::string_view::npos) {
      read.value = 1;
    }
  }
  if (!read.ok) return read.why;
  *value = read.value;
  return {};
}

// The date picture that shows the year in four digits where `picture`
// shows two ("D5" gives "D6"), so that what dump writes names its century
// and reads back as the same date; any other picture as it is.
std::string WithFullYear(const std::string& picture) {
  size_t at = picture.starts_with('@') ? 1 : 0;
  if (at >= picture.size() || (picture[at] != 'D' && picture[at] != 'd')) return picture;
  ++at;
  // A fill character stays in the part before the number and so survives the change: "@d05-"
  // becomes "@d06-", with its trailing separator kept as well.
  if (at < picture.size() && (picture[at] == '0' || picture[at] == '_' || picture[at] == '*')) ++at;
  size_t end = at;
  while (end < picture.size() && picture[end] >= '0' && picture[end] <= '9') ++end;
  // One or two digits are required, which also means that stoi below cannot throw.
  if (end == at || end - at > 2) return picture;
  const int number = std::stoi(picture.substr(at, end - at));
  // The layouts with a two-digit year, each followed by its four-digit twin.
  for (int two_digit : {1, 5, 7, 9, 11, 13, 15}) {
    if (number == two_digit) {
      return picture.substr(0, at) + std::to_string(number + 1) + picture.substr(end);
    }
  }
  return picture;
}

// Date serials and time values have scales of their own; an integer beyond
// them would show as something else or as nothing.
std::string OutsideScale(int64_t value, const std::string& picture) {
  constexpr int64_t kFirstDate = 4, kLastDate = 109211;  // 1 January 1801 .. 31 December 2099
  // Time values count hundredths of a second from 1 at midnight: the last one of the day is
  // 8639999 hundredths, plus 1. That leaves 0 free to mean no time.
  constexpr int64_t kLastTime = 8640000;                 // 23:59:59.99, plus 1
  const values::CompiledPicture compiled = values::CompilePicture(picture);
  if (compiled.kind == values::PictureKind::Date && value != 0 &&
      (value < kFirstDate || value > kLastDate))
    return "not a date serial (" + std::to_string(kFirstDate) + " to " + std::to_string(kLastDate) +
           ", or 0 for none)";
  if (compiled.kind == values::PictureKind::Time && (value < 0 || value > kLastTime))
    return "not a time value (1 to " + std::to_string(kLastTime) + ", or 0 for none)";
  return {};
}

std::string TooLong(uint32_t capacity) {
  return "too long for " + std::to_string(capacity) + " characters";
}

}  // namespace

std::vector<Column> ColumnsOf(const storage::TableDefinition& definition,
                              const std::vector<std::string>& pictures) {
  std::vector<Column> columns;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const auto& field = definition.fields[i];
    if (field.type == type::kGroup || field.type == type::kMemo || field.overlay) continue;
    // An element count of 0 means a plain field. The field's size covers the whole array: 40 bytes
    // in 4 elements give columns of 10 bytes at +0, +10, +20 and +30, named [1] to [4].
    const uint32_t elements = field.elements == 0 ? 1 : field.elements;
    const uint32_t element_size = field.size / elements;
    // The caller's picture goes before the one stored in the definition.
    std::string picture = i < pictures.size() && !pictures[i].empty() ? pictures[i] : field.picture;
    // From here on a picture that is not empty means a date or time. ColumnText and StoreColumn
    // rely on this and do not check the kind for themselves.
    if (!IsDateOrTimePicture(picture)) picture.clear();
    for (uint32_t e = 0; e < elements; ++e) {
      Column column;
      column.name = elements > 1 ? field.name + "[" + std::to_string(e + 1) + "]" : field.name;
      // This is the index in the definition, not in the list of columns; the two drift apart after
      // a skipped field or an array.
      column.field = i;
      column.offset = field.offset + e * element_size;
      column.size = element_size;
      column.picture = picture;
      columns.push_back(std::move(column));
    }
  }
  return columns;
}

bool CutAtZeroByte(const storage::TableDefinition& definition, const Column& column,
                   const uint8_t* record) {
  // The other string types lose nothing this way: a zero byte is the proper end of one, and the
  // length byte decides the end of the other.
  if (definition.fields[column.field].type != type::kString) return false;
  const uint8_t* bytes = record + column.offset;
  // Without a zero byte the search below starts at the end and finds nothing, so the answer is
  // false. "AB", a zero byte and "CD" give true.
  const uint8_t* end = bytes + column.size;
  // Zero bytes or blanks after it fill the field: nothing is cut.
  return std::any_of(std::find(bytes, end, 0), end, [](uint8_t b) { return b != 0 && b != ' '; });
}

std::string ColumnText(const storage::TableDefinition& definition, const Column& column,
                       const uint8_t* record) {
  const auto& field = definition.fields[column.field];
  const uint8_t* bytes = record + column.offset;
  if (IsString(field.type)) {
    std::string_view text(reinterpret_cast<const char*>(bytes), column.size);
    if (field.type == type::kCString) {
      // When no zero byte is found, find gives the largest size_t, which min turns back into the
      // full width. Trailing blanks are kept here, unlike in the fixed-length text below.
      text = text.substr(0, std::min(text.size(), text.find('\0')));
    } else if (field.type == type::kPString) {
      // The length byte is held to the room behind it, so a damaged record cannot lead the read
      // past the field: 200 in a 20-byte field gives 19 characters.
      text = column.size == 0 ? std::string_view()
                              : text.substr(1, std::min<size_t>(bytes[0], column.size - 1));
    } else {
      // The program's windows read a text to its first zero byte.
      text = text.substr(0, std::min(text.size(), text.find('\0')));
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    }
    return WindowsToUtf8(text);
  }
  if (values::IsIntegerField(field.type, column.size)) {
    int64_t value = values::ReadIntegerField(field.type, bytes);
    if (column.picture.empty()) return std::to_string(value);
    // Format works on time values, so stored seconds are brought to that scale first. StoreColumn
    // makes the opposite conversion.
    if (column.stored_seconds) value = app::TimeValueOfStoredSeconds(static_cast<int32_t>(value));
    // No date or time shows as nothing; one the picture cannot show keeps
    // its number rather than vanish.
    if (value == 0) return {};
    std::string text =
        Trimmed(values::Format(values::Value::FromInteger(value), WithFullYear(column.picture)));
    if (text.find_first_of("0123456789") == std::string::npos) return std::to_string(value);
    return text;
  }
  if (IsDecimal(field.type) && values::IsPackedDecimalLayout(column.size, field.places)) {
    // The type decides at which end the sign sits. StoreColumn must make the same choice, or a
    // dumped value would be written back with its sign in the wrong place.
    const auto sign =
        field.type == type::kDecimal ? values::SignKind::Leading : values::SignKind::Trailing;
    return values::DecimalToText(values::ReadPackedDecimal(bytes, column.size, field.places, sign));
  }
  if (field.type == type::kSingleReal && column.size == 4) {
    float value;
    // The bytes are copied out because a field may start at any offset in the record, aligned for
    // a float or not.
    std::memcpy(&value, bytes, 4);
    char buffer[64];
    // to_chars gives the shortest digits that still name this float, so 0.1 held in four bytes
    // shows as "0.1" and not as 0.10000000149.
    auto [end, failure] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return failure == std::errc() ? std::string(buffer, end) : Hex(bytes, column.size);
  }
  if (field.type == type::kReal && column.size == 8) {
    double value;
    std::memcpy(&value, bytes, 8);
    char buffer[64];
    auto [end, failure] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return failure == std::errc() ? std::string(buffer, end) : Hex(bytes, column.size);
  }
  // Types without a branch above end here, and so do those whose size or layout a branch did not
  // accept. Their bytes still travel whole.
  return Hex(bytes, column.size);
}

std::string StoreColumn(const storage::TableDefinition& definition, const Column& column,
                        std::string_view text, uint8_t* record) {
  const auto& field = definition.fields[column.field];
  uint8_t* bytes = record + column.offset;
  if (IsString(field.type)) {
    std::string windows;
    // All length checks below count Windows bytes, not UTF-8 ones: an "é" takes two bytes in the
    // input but only one in the field.
    if (!Utf8ToWindows(text, &windows)) return "a character outside the Windows character set";
    // A zero byte would end the text for everyone who reads it.
    if (windows.find('\0') != std::string::npos) return "a zero byte inside the text";
    if (field.type == type::kString) {
      if (windows.size() > column.size) return TooLong(column.size);
      // The length has been checked, so the text can be laid over a field of blanks. ColumnText
      // takes the padding off again.
      std::memset(bytes, ' ', column.size);
      std::memcpy(bytes, windows.data(), windows.size());
      return {};
    }
    // One byte goes to the closing zero or to the length: a field of 21 bytes holds 20 characters.
    const uint32_t capacity = column.size == 0 ? 0 : column.size - 1;
    // A length byte counts no further than 255, so a longer field still takes 255 characters, and
    // the message names that limit.
    if (field.type == type::kPString && capacity > UINT8_MAX) {
      if (windows.size() > UINT8_MAX) return TooLong(UINT8_MAX);
    }
    if (windows.size() > capacity) return TooLong(capacity);
    // Clearing the whole field also supplies the closing zero, which is not written separately,
    // and leaves nothing of an earlier, longer text behind.
    std::memset(bytes, 0, column.size);
    if (field.type == type::kCString) {
      std::memcpy(bytes, windows.data(), windows.size());
    } else if (column.size > 0) {
      bytes[0] = static_cast<uint8_t>(windows.size());
      std::memcpy(bytes + 1, windows.data(), windows.size());
    }
    return {};
  }
  if (values::IsIntegerField(field.type, column.size)) {
    int64_t value = 0;
    // Empty text stands for 0, matching ColumnText, which shows 0 as nothing in a column with a
    // picture.
    if (text.empty()) {
      value = 0;
    } else if (!ParseInteger(text, &value)) {
      if (column.picture.empty()) return "not a number";
      if (values::ReadsTyped(column.picture)) {
        // Read as a person writes it: "05/01/24", "5/1/2024", "0:47:03".
        if (const std::string why = ReadTyped(text, column, &value); !why.empty()) return why;
      } else if (!ReadThroughPicture(text, column.picture, &value)) {
        return "not a value of the picture " + column.picture;
      }
      // Both readers return a time value, but the record holds whole seconds. An empty result
      // means that the time does not fit the stored form.
      if (column.stored_seconds) {
        const std::optional<int16_t> seconds = app::StoredSecondsOfTimeValue(value);
        if (!seconds) {
          return "out of range " + std::string(app::kShortestStoredTimeText) + " to " +
                 std::string(app::kLongestStoredTimeText);
        }
        value = *seconds;
      }
    }
    // Bare integers and values read through the picture both pass this check. Stored seconds are
    // tested here as seconds, so a negative one typed as a number is refused.
    if (!column.picture.empty()) {
      if (const std::string why = OutsideScale(value, column.picture); !why.empty()) return why;
    }
    // A value can lie within its picture's scale and still be too large for the field's type, so
    // the write has its own refusal.
    if (!values::WriteIntegerField(field.type, bytes, value)) {
      const values::IntegerRange range = values::IntegerRangeOf(field.type);
      return "out of range " + std::to_string(range.low) + " to " + std::to_string(range.high);
    }
    return {};
  }
  if (IsDecimal(field.type) && values::IsPackedDecimalLayout(column.size, field.places)) {
    const std::string plain = Trimmed(text);
    if (!plain.empty() && !PlainDecimal(plain)) return "not a number";
    values::Decimal value = values::DecimalFromText(plain.empty() ? "0" : plain);
    // Integer digits beyond the field's would be lost from the left.
    const int32_t capacity = static_cast<int32_t>(column.size) * 2 - 1 - field.places;
    // Rounding comes before the count because it can add a digit: 999.996 at two places becomes
    // 1000.00, which needs four digits before the point, not three.
    value = values::RoundDecimal(value, field.places);
    // Leading zeros take no room: digits "00750" with two places count as "750", one digit before
    // the point. The last digit is kept even if it is zero, which is why zero is exempt from the
    // refusal below.
    size_t first = 0;
    while (first + 1 < value.digits.size() && value.digits[first] == '0') ++first;
    const auto integer_digits = static_cast<int32_t>(value.digits.size() - first) - value.places;
    if (integer_digits > capacity && !values::DecimalIsZero(value))
      return "too many digits for " + std::to_string(capacity) + " before the point";
    const auto sign =
        field.type == type::kDecimal ? values::SignKind::Leading : values::SignKind::Trailing;
    values::WritePackedDecimal(value, bytes, column.size, field.places, sign);
    return {};
  }
  if ((field.type == type::kSingleReal && column.size == 4) ||
      (field.type == type::kReal && column.size == 8)) {
    double value = 0;
    if (!text.empty()) {
      // Exponents are accepted, as to_chars writes them for very small or large values ("1e-05").
      auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (failure != std::errc() || end != text.data() + text.size()) return "not a number";
    }
    if (column.size == 4) {
      const auto single = static_cast<float>(value);
      std::memcpy(bytes, &single, 4);
    } else {
      std::memcpy(bytes, &value, 8);
    }
    return {};
  }
  // Anything else travels as the hexadecimal of its bytes.
  if (text.empty()) {
    std::memset(bytes, 0, column.size);
    return {};
  }
  // A field of 4 bytes needs exactly 10 characters. The size is widened to size_t so that doubling
  // it cannot wrap.
  if (text.size() != 2 + 2 * size_t{column.size} || text.substr(0, 2) != "0x")
    return "not the 0x form of " + std::to_string(column.size) + " bytes";
  for (uint32_t i = 0; i < column.size; ++i) {
    unsigned value = 0;
    auto [end, failure] =
        std::from_chars(text.data() + 2 + 2 * i, text.data() + 4 + 2 * i, value, 16);
    // Both characters of the pair must be digits: "4G" stops after the 4 and is refused. Pairs
    // before it are already in the record by then.
    if (failure != std::errc() || end != text.data() + 4 + 2 * i) return "not hexadecimal";
    bytes[i] = static_cast<uint8_t>(value);
  }
  return {};
}

namespace {
struct TypeNameEntry {
  uint8_t code;
  const char* name;
};
// TypeName and TypeOfName both search this table and take the first match, so codes and names must
// each stay unique.
constexpr TypeNameEntry kTypeNames[] = {
    {type::kByte, "UINT8"},
    {type::kShort, "INT16"},
    {type::kUnsignedShort, "UINT16"},
    {type::kDate, "PACKED_DATE"},
    {type::kTime, "PACKED_TIME"},
    {type::kLong, "INT32"},
    {type::kUnsignedLong, "UINT32"},
    {type::kSingleReal, "REAL32"},
    {type::kReal, "REAL64"},
    {type::kDecimal, "DECIMAL"},
    {type::kPackedDecimal, "DECIMAL_TRAILING_SIGN"},
    {type::kBinaryReal4, "BINARY_REAL32"},
    {type::kBinaryReal8, "BINARY_REAL64"},
    {type::kString, "STRING"},
    {type::kCString, "ZERO_STRING"},
    {type::kPString, "LENGTH_STRING"},
    {type::kMemo, "MEMO"},
    {type::kGroup, "GROUP"},
};
}  // namespace

std::string TypeName(uint8_t code) {
  for (const auto& entry : kTypeNames)
    if (entry.code == code) return entry.name;
  // An unlisted code still gets a readable name, such as "TYPE99", but TypeOfName does not turn
  // that form back into a code.
  return "TYPE" + std::to_string(code);
}

uint8_t TypeOfName(std::string_view name) {
  for (const auto& entry : kTypeNames)
    if (name == entry.name) return entry.code;
  return 0;
}

}  // namespace songloft::tools
