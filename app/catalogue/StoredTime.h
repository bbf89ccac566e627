// The two time fields of the catalogue, REC:LENGTH and TRA:TRACK_TIME, hold
// whole seconds in 16 bits (0 for no time, at most 32767, 9:06:07), not the
// runtime's time values, whose hundredths would wrap above 5:27. Everything
// that shows, reads, prints, imports or exports them converts here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace songloft::app {

inline constexpr int32_t kLongestStoredSeconds = 32767;
// How every entry, list, tree and report shows the two fields.
inline constexpr std::string_view kStoredTimePicture = "T4";
// The bounds a refused entry names in its "Range Error".
inline constexpr std::string_view kShortestStoredTimeText = "0:00:00";
inline constexpr std::string_view kLongestStoredTimeText = "9:06:07";

// The time value (hundredths since midnight, plus 1) of stored seconds; 0,
// no time, for 0 and for a negative value no program stores.
int32_t TimeValueOfStoredSeconds(int32_t seconds);

// The seconds to store for a time value: 0 for no time (0), the whole
// seconds of one from midnight to 9:06:07; nothing for a value that is no
// time (a picture error, -1) or does not fit.
std::optional<int16_t> StoredSecondsOfTimeValue(int64_t time_value);

// The text an entry shows for stored seconds, through the picture; and the
// seconds to store for what was typed there (nothing when it is no time or
// does not fit). A length typed with fewer parts than the picture fills
// them from the right: "47:03" is 47 minutes 3 seconds, "3:25" 3 minutes
// 25 seconds, and every separator typed ends its part ("0:4:12").
std::string StoredSecondsText(int32_t seconds);
std::optional<int16_t> StoredSecondsOfText(std::string_view typed);

// Whether a catalogue field holds stored seconds ("REC:LENGTH",
// "TRA:TRACK_TIME"; letter case ignored).
bool HoldsStoredSeconds(std::string_view field_name);

}  // namespace songloft::app
