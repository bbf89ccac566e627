// Dates and times as a person types them into an entry or writes them into
// a file to import: "5/1/24", "05/01/2024", "1994-03-15", "47:03". Unlike
// DEFORMAT, which reads text cell by cell and carries an impossible date
// into another one, these read the parts between the separators, whatever
// their width, and refuse in words what is no date or no time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::values {

struct TypedValue {
  bool ok = false;
  int32_t value = 0;  // the date serial or time value; 0 when nothing was typed
  // When refused: what is wrong, for the person to read after the text
  // ("is no date: February 1959 has 28 days (type it as DD/MM/YYYY)").
  std::string why;
};

// How a time typed with fewer parts than its picture fills them: a time of
// day from the left ("9:05" is 9 hours 5 minutes), a duration from the
// right ("47:03" is 47 minutes 3 seconds).
enum class TimeFill { kClock, kDuration };

// Whether the picture is a date or time picture whose parts are all digits
// (no month names, no morning/afternoon cells): the pictures read here.
bool ReadsTyped(std::string_view picture);

// A date for a picture that ReadsTyped, its parts in the picture's order,
// or year first when the first part has four digits ("1994-03-15"). A
// two-digit year is the one within 80 years before to 19 years after the
// current year; a four-digit year is read as typed. All parts 0 is no date.
TypedValue ReadTypedDate(std::string_view text, std::string_view picture);

// A time for a picture that ReadsTyped, hours up to 23 and minutes and
// seconds up to 59. All parts 0 is no time (0).
TypedValue ReadTypedTime(std::string_view text, std::string_view picture, TimeFill fill);

// How a picture's parts are typed: "DD/MM/YYYY", "H:MM:SS".
std::string TypedLayout(std::string_view picture);

}  // namespace songloft::values
