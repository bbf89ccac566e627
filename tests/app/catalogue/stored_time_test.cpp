// The catalogue's time fields hold whole seconds: what a "T4" entry reads
// is stored only when it fits, and every stored value shows back as typed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/catalogue/StoredTime.h"
#include "values/PictureFormat.h"
#include "values/Value.h"

namespace songloft::app {
namespace {

// Checks stored times in both directions: typed text is read by Deformat into a time value and
// turned into an optional 16-bit count of seconds, and a stored count goes back through a time
// value to Format. The upper limit is that of int16_t: 9:06:07 is 9 * 3600 + 6 * 60 + 7 = 32767,
// so 9:06:08 is refused.
struct TypedTime {
  const char* typed;
  std::optional<int16_t> stored;  // nothing: refused
};

const TypedTime kTypedTimes[] = {
    {" 0:03:25", 205},
    {" 1:10:00", 4200},
    {" 9:06:07", 32767},
    {" 9:06:08", std::nullopt},
    {"23:59:59", std::nullopt},
    {"25:00", std::nullopt},
    {" 0:00:00", 0},
    {"", 0},
    {" 0:00:01", 1},
};

TEST(StoredTime, AnEntryIsStoredOnlyWhenItFitsAndShowsBackAsTyped) {
  for (const TypedTime& time : kTypedTimes) {
    SCOPED_TRACE(time.typed);
    const values::Value read = values::Deformat(time.typed, kStoredTimePicture);
    const std::optional<int16_t> stored = StoredSecondsOfTimeValue(read.ToInteger());
    EXPECT_EQ(stored, time.stored);
    // Zero is left out of the way back because an empty entry and 0:00:00 both store 0, so the
    // stored value cannot tell which was typed.
    if (stored && *stored != 0) {
      const std::string shown = values::Format(
          values::Value::FromInteger(TimeValueOfStoredSeconds(*stored)), kStoredTimePicture);
      EXPECT_EQ(shown, values::Format(read, kStoredTimePicture));
    }
  }
}

// Seconds outside the storable range are shown as the nearest limit: -5 as 0:00:00 and 40000 as
// 9:06:07, which is 32767.
TEST(StoredTime, StoredSecondsShowThroughTheTimePicture) {
  const struct {
    int32_t seconds;
    const char* shown;
  } cases[] = {{0, " 0:00:00"},     {205, " 0:03:25"}, {2700, " 0:45:00"},
               {32767, " 9:06:07"}, {-5, " 0:00:00"},  {40000, " 9:06:07"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(values::Format(values::Value::FromInteger(TimeValueOfStoredSeconds(c.seconds)),
                             kStoredTimePicture),
              c.shown);
  }
}

TEST(StoredTime, TimeValuesThatAreNoTimeAreRefused) {
  // The last value lies beyond 32 bits. Narrowed before the check it would become 0 and pass as a
  // time.
  for (int64_t value : {int64_t{-1}, int64_t{-100}, int64_t{8640001}, int64_t{1} << 40}) {
    EXPECT_FALSE(StoredSecondsOfTimeValue(value).has_value()) << value;
  }
  EXPECT_EQ(StoredSecondsOfTimeValue(1), int16_t{0});  // midnight itself: no time either
}

// Names match whatever their case, as the lower-case entry shows.
TEST(StoredTime, OnlyTheTwoTimeFieldsHoldSeconds) {
  EXPECT_TRUE(HoldsStoredSeconds("REC:LENGTH"));
  EXPECT_TRUE(HoldsStoredSeconds("tra:track_time"));
  EXPECT_FALSE(HoldsStoredSeconds("REC:PURCHASE_DATE"));
  EXPECT_FALSE(HoldsStoredSeconds("TRA:TRACK_NUMBER"));
}

}  // namespace
}  // namespace songloft::app
