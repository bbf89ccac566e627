// Stored seconds and time values (see StoredTime.h).
#include "app/catalogue/StoredTime.h"

#include <cctype>

#include "values/Dates.h"
#include "values/PictureFormat.h"
#include "values/TypedEntry.h"
#include "values/Value.h"

namespace songloft::app {
namespace {

// Converts between stored 16-bit seconds, the runtime's time values and text. Text passes through
// a time value in both directions, so reading and showing share one picture and what is typed
// meets the same range checks as any other time value.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t index = 0; index < a.size(); ++index) {
    if (std::toupper(static_cast<unsigned char>(a[index])) !=
        std::toupper(static_cast<unsigned char>(b[index]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t TimeValueOfStoredSeconds(int32_t seconds) {
  if (seconds <= 0) return values::kNoTime;
  // The cut keeps the product well within 32 bits: 32767 seconds give 3276701.
  if (seconds > kLongestStoredSeconds) seconds = kLongestStoredSeconds;
  return seconds * values::kHundredthsPerSecond + values::kFirstTimeValue;
}

std::optional<int16_t> StoredSecondsOfTimeValue(int64_t time_value) {
  if (time_value == values::kNoTime) return int16_t{0};
  // Also turns away the -1 of a picture error.
  if (time_value < values::kFirstTimeValue || time_value > values::kLastTimeValue) {
    return std::nullopt;
  }
  // The division drops the hundredths: 20651 gives 206 seconds, 3:26.
  const int64_t seconds = (time_value - values::kFirstTimeValue) / values::kHundredthsPerSecond;
  // Tested before the narrowing cast, which would turn 32768 into -32768.
  if (seconds > kLongestStoredSeconds) return std::nullopt;
  return static_cast<int16_t>(seconds);
}

std::string StoredSecondsText(int32_t seconds) {
  return values::Format(values::Value::FromInteger(TimeValueOfStoredSeconds(seconds)),
                        kStoredTimePicture);
}

std::optional<int16_t> StoredSecondsOfText(std::string_view typed) {
  const values::TypedValue read =
      values::ReadTypedTime(typed, kStoredTimePicture, values::TimeFill::kDuration);
  if (!read.ok) return std::nullopt;
  return StoredSecondsOfTimeValue(read.value);
}

bool HoldsStoredSeconds(std::string_view field_name) {
  return SameIgnoringCase(field_name, "REC:LENGTH") ||
         SameIgnoringCase(field_name, "TRA:TRACK_TIME");
}

}  // namespace songloft::app
