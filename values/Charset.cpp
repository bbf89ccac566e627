// OEM (code page 437) and Windows (code page 1252) conversion. The two byte
// tables are built once through iconv, one character at a time, so a
// character without a counterpart cannot disturb its neighbours.
#include "values/Charset.h"

#include <iconv.h>

#include <array>

namespace songloft::values {
namespace {

using ByteTable = std::array<char, 256>;

// Converts one byte between two character sets, or kNoCounterpart.
char ConvertByte(iconv_t to_utf8, iconv_t from_utf8, unsigned char byte) {
  // The byte travels through UTF-8, so each character set needs only one descriptor, and any
  // failure on the way gives kNoCounterpart.
  char in[1] = {static_cast<char>(byte)};
  char middle[8];
  char out[8];
  char* in_pointer = in;
  size_t in_left = sizeof in;
  char* middle_pointer = middle;
  size_t middle_left = sizeof middle;
  // Both descriptors are reused for 128 bytes. The call with null pointers puts the descriptor
  // back in its initial state, so nothing left by the previous byte affects this one.
  iconv(to_utf8, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_utf8, &in_pointer, &in_left, &middle_pointer, &middle_left) ==
      static_cast<size_t>(-1)) {
    return kNoCounterpart;
  }
  char* utf8_pointer = middle;
  size_t utf8_left = sizeof middle - middle_left;
  char* out_pointer = out;
  size_t out_left = sizeof out;
  iconv(from_utf8, nullptr, nullptr, nullptr, nullptr);
  // Transliteration may spell one character with several bytes. Such a result cannot fit a
  // one-byte table entry, so anything but exactly one byte counts as no counterpart.
  if (iconv(from_utf8, &utf8_pointer, &utf8_left, &out_pointer, &out_left) ==
          static_cast<size_t>(-1) ||
      sizeof out - out_left != 1) {
    return kNoCounterpart;
  }
  return out[0];
}

ByteTable BuildTable(const char* from, const char* to) {
  ByteTable table;
  // These defaults stay in force if iconv_open fails: codes below 128 still map to themselves and
  // the upper half becomes "?".
  for (unsigned code = 0; code < 256; ++code) table[code] = kNoCounterpart;
  for (unsigned code = 0; code < 128; ++code) table[code] = static_cast<char>(code);
  // iconv_open reports failure as (iconv_t)-1.
  const iconv_t failed = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  iconv_t to_utf8 = iconv_open("UTF-8", from);
  iconv_t from_utf8 = iconv_open(to, "UTF-8");
  if (to_utf8 != failed && from_utf8 != failed) {
    for (unsigned code = 128; code < 256; ++code) {
      table[code] = ConvertByte(to_utf8, from_utf8, static_cast<unsigned char>(code));
    }
  }
  if (to_utf8 != failed) iconv_close(to_utf8);
  if (from_utf8 != failed) iconv_close(from_utf8);
  return table;
}

const ByteTable& OemToAnsiTable() {
  // Built on the first call. The language makes concurrent first callers wait for it, and later
  // calls only read it.
  static const ByteTable table = BuildTable("CP437", "CP1252//TRANSLIT");
  return table;
}

const ByteTable& AnsiToOemTable() {
  static const ByteTable table = BuildTable("CP1252", "CP437//TRANSLIT");
  return table;
}

void Convert(const ByteTable& table, char* buffer, size_t length) {
  // The cast matters where char is signed: byte 0x82 would otherwise index the table at -126. Each
  // byte is replaced by one byte, so the length never changes.
  for (size_t i = 0; i < length; ++i) buffer[i] = table[static_cast<unsigned char>(buffer[i])];
}

}  // namespace

std::string OemToAnsi(std::string_view oem) {
  std::string result(oem);
  OemToAnsiBuffer(result.data(), result.size());
  return result;
}

std::string AnsiToOem(std::string_view ansi) {
  std::string result(ansi);
  AnsiToOemBuffer(result.data(), result.size());
  return result;
}

void OemToAnsiBuffer(char* buffer, size_t length) {
  Convert(OemToAnsiTable(), buffer, length);
}
void AnsiToOemBuffer(char* buffer, size_t length) {
  Convert(AnsiToOemTable(), buffer, length);
}
char OemToAnsiChar(char c) {
  return OemToAnsiTable()[static_cast<unsigned char>(c)];
}
char AnsiToOemChar(char c) {
  return AnsiToOemTable()[static_cast<unsigned char>(c)];
}

}  // namespace songloft::values
