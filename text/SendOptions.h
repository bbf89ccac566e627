// The option texts of the text driver ("TAB=4", "ENDOFRECORD=1,10",
// "CLIP", ...), as sent to an open file or given in the declared driver
// text: parsing them and the values they set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace songloft::text {

enum class SendOption {
  kNone,
  kClip,
  kEndOfRecord,
  kFileBuffers,
  kQuickScan,
  kTab,
  kRegister,
  kLineFeed,  // "ON": a line feed alone also ends a line, beside the terminator
};

struct SendRequest {
  SendOption option = SendOption::kNone;
  bool assigns = false;  // an "=" followed, with `value`
  std::string value;     // white space removed, upper case
};

// White space is removed and the text upper-cased; the part before "=" names
// the option.
SendRequest ParseSendText(std::string_view text);

// The parts of a declared driver text that follow a "/", each a send text.
std::vector<std::string> DriverTextParts(std::string_view driverText);

// "ON" or "OFF"; anything else is no switch value.
std::optional<bool> ParseSwitch(std::string_view value);
// A decimal number, optionally signed; reading stops at the first character
// that does not belong to it, no digits give 0; saturates at the int range.
std::int32_t ParseDecimal(std::string_view value);
// "n,b1,...,bn": a count then that many byte values, each cut to 8 bits.
// A count larger than the values given takes the values there are.
std::vector<std::uint8_t> ParseTerminator(std::string_view value);

}  // namespace songloft::text
