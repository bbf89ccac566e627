// FORMAT and DEFORMAT: showing a value through a display picture, and reading
// text laid out by a picture back into a value.
#pragma once

#include <string>
#include <string_view>

#include "values/Picture.h"
#include "values/Value.h"

namespace songloft::values {

// The value as text of exactly the picture's width; empty for an invalid
// picture. Numbers are laid out from their exact decimal digits (a real
// rounded to 14 places first), dates and times from their serials.
std::string Format(const Value& value, std::string_view picture);
std::string Format(const Value& value, const CompiledPicture& picture);

// The text read back: a plain number (digits, an optional leading "-", "."
// and fraction, exponent) for number, pattern, key-in and string pictures,
// the serial or time value as digits for date and time pictures. An empty
// picture reads the text as a free-form number; an invalid one gives an
// empty text.
std::string DeformatText(std::string_view text, std::string_view picture);
std::string DeformatText(std::string_view text, const CompiledPicture& picture);
Value Deformat(std::string_view text, std::string_view picture);

}  // namespace songloft::values
