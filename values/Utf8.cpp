// Conversion between the Windows character set (see Utf8.h) and UTF-8.
#include "values/Utf8.h"

#include <cstdint>
#include <optional>

namespace songloft::values {
namespace {

// Code page 1252 at 0x80..0x9F; the five bytes without a character keep
// the C1 control of the same number so that every byte survives a dump.
constexpr char32_t kWindowsHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::string WindowsToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80 && byte < 0xA0) {
      AppendUtf8(kWindowsHigh[byte - 0x80], &out);
    } else {
      AppendUtf8(byte, &out);
    }
  }
  return out;
}

bool Utf8ToWindows(std::string_view text, std::string* windows) {
  windows->clear();
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    char32_t c = 0;
    size_t length = 0;
    if (lead < 0x80) {
      c = lead, length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      c = lead & 0x1F, length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F, length = 3;
    } else {
      return false;  // four-byte characters are all beyond the Windows set
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    i += length;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      windows->push_back(static_cast<char>(c));
      continue;
    }
    bool found = false;
    for (int k = 0; k < 32 && !found; ++k) {
      if (kWindowsHigh[k] == c) {
        windows->push_back(static_cast<char>(0x80 + k));
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::optional<std::string> Utf8ToWindowsReplacing(std::string_view text) {
  std::string windows;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
    }
    std::string one;
    windows += Utf8ToWindows(text.substr(i, length), &one) ? one : "?";
    i += length;
  }
  return windows;
}

std::string Utf8ToWindowsShown(std::string_view text) {
  if (std::optional<std::string> windows = Utf8ToWindowsReplacing(text)) return *windows;
  std::string shown;
  for (char c : text) shown.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return shown;
}

}  // namespace songloft::values
