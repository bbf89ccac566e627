// Dates and lengths as people type them: each text read through DEFORMAT
// with the field's declared picture, and typed into its form and stored
// with OK, side by side; and every entry showing what it stored once left.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "app/forms/ChildForms.h"
#include "app/forms/RecordingForm.h"
#include "platform/GlobalRequest.h"
#include "platform/MessageBox.h"
#include "support/FormFixture.h"
#include "values/Dates.h"
#include "values/PictureFormat.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
namespace Request = platform::Request;
namespace Response = platform::Response;
namespace rf = recording_form;
namespace tf = track_form;
using values::BuildTime;
using values::Date;

enum class Field { kLength, kTrackTime, kPurchaseDate };

// Stands in the stored column for a case the form must turn down; it is not a value expected in
// the file.
constexpr int32_t kRefused = -2;

// One typed text with two expected readings, since DEFORMAT and the form may differ on the same
// text.
struct TypedCase {
  Field field;
  const char* typed;
  // For lengths this is a time of day, not seconds. "3:25" is read here as 3 hours 25 minutes, and
  // "45:44" is a bad time because it would be hour 45.
  int32_t deformat;  // what DEFORMAT reads with the field's picture
  // The form fills a length from the right: "3:25" is 3 * 60 + 25 = 205 seconds and "45:44" is
  // 2744. The highest accepted is 9:06:07, or 9 * 3600 + 6 * 60 + 7 = 32767, the top of 16 signed
  // bits.
  int32_t stored;    // seconds or date serial the form stores; kRefused
  // Looked for anywhere in the last message box; left empty for accepted cases, which must show no
  // box.
  const char* why;   // part of the refusal's words
};

int32_t Time(int hours, int minutes, int seconds) {
  return BuildTime(hours, minutes, seconds, 0);
}

// "Today" is 15 June 2027 (the fixture's): two-digit years run from 1947
// to 2046.
const TypedCase kCases[] = {
    // Lengths: a separator ends its part; fewer parts fill from the right.
    {Field::kLength, "0:47:03", Time(0, 47, 3), 2823, ""},
    {Field::kLength, "0:48:53", Time(0, 48, 53), 2933, ""},
    {Field::kLength, "0:59:59", Time(0, 59, 59), 3599, ""},
    {Field::kLength, "0:10:00", Time(0, 10, 0), 600, ""},
    {Field::kLength, "0:4:12", Time(0, 4, 12), 252, ""},
    {Field::kLength, " 0:03:25", Time(0, 3, 25), 205, ""},
    {Field::kLength, "1:02:03", Time(1, 2, 3), 3723, ""},
    {Field::kLength, "9:06:07", Time(9, 6, 7), 32767, ""},
    {Field::kLength, "45:44", values::kBadTime, 2744, ""},
    {Field::kLength, "47:03", values::kBadTime, 2823, ""},
    {Field::kLength, "4:12", Time(4, 12, 0), 252, ""},
    {Field::kLength, "3:25", Time(3, 25, 0), 205, ""},
    {Field::kLength, "", 0, 0, ""},
    {Field::kLength, "        ", 0, 0, ""},
    // Beyond the 16 bits of whole seconds the field holds.
    {Field::kLength, "9:06:08", Time(9, 6, 8), kRefused, "must be between 0:00:00 and 9:06:07"},
    {Field::kLength, "0:60:00", values::kBadTime, kRefused, "must be between"},
    {Field::kLength, "about an hour", 0, kRefused, "must be between"},
    {Field::kTrackTime, "0:47:03", Time(0, 47, 3), 2823, ""},
    {Field::kTrackTime, "3:25", Time(3, 25, 0), 205, ""},
    {Field::kTrackTime, "0:4:12", Time(0, 4, 12), 252, ""},
    // Purchase dates, day first; two-digit years within the window, four
    // digits as typed.
    {Field::kPurchaseDate, "05/01/24", Date(1, 5, 2024), Date(1, 5, 2024), ""},
    {Field::kPurchaseDate, "5/01/24", Date(1, 5, 2024), Date(1, 5, 2024), ""},
    {Field::kPurchaseDate, "05/01/2024", Date(1, 5, 2024), Date(1, 5, 2024), ""},
    {Field::kPurchaseDate, "15/03/1994", Date(3, 15, 1994), Date(3, 15, 1994), ""},
    {Field::kPurchaseDate, "1994-03-15", Date(4, 19, 2003), Date(3, 15, 1994), ""},
    {Field::kPurchaseDate, "0/5/99", values::kBadDate, kRefused, "there is no day 0"},
    {Field::kPurchaseDate, "29/02/24", Date(2, 29, 2024), Date(2, 29, 2024), ""},
    {Field::kPurchaseDate, "1/1/00", Date(1, 1, 2000), Date(1, 1, 2000), ""},
    {Field::kPurchaseDate, "24/12/46", Date(12, 24, 2046), Date(12, 24, 2046), ""},
    {Field::kPurchaseDate, "24/12/47", Date(12, 24, 1947), Date(12, 24, 1947), ""},
    {Field::kPurchaseDate, "9/12/1864", Date(12, 9, 1864), Date(12, 9, 1864), ""},
    {Field::kPurchaseDate, "00/00/00", 0, 0, ""},
    {Field::kPurchaseDate, "", 0, 0, ""},
    {Field::kPurchaseDate, "  /  /    ", 0, 0, ""},
    // DEFORMAT carries these into other dates; the form refuses them.
    {Field::kPurchaseDate, "31/02/59", Date(3, 3, 1959), kRefused, "February 1959 has 28 days"},
    {Field::kPurchaseDate, "12/25/94", Date(1, 12, 1996), kRefused, "there is no month 25"},
    {Field::kPurchaseDate, "29/02/23", Date(3, 1, 2023), kRefused, "February 2023 has 28 days"},
    {Field::kPurchaseDate, "soon", 0, kRefused, "is no date (type it as DD/MM/YYYY)"},
    {Field::kPurchaseDate, "1/1/1700", values::kBadDate, kRefused, "from 1801 to 2099"},
};

class TypedValuesTest : public testing::FormTest {
 protected:
  void StartRecordingChange() {
    Start(
        Request::Change, [] { testing::SelectRecording(5); }, &UpdateRecordingsForm);
  }
  // Recording 5 is read first so that the track's parent is in its buffer, then the track itself,
  // as a browse would leave them.
  void StartTrackChange() {
    Start(
        Request::Change,
        [] {
          testing::SelectRecording(5);
          testing::SelectTrack("SO WHAT");
        },
        &UpdateTracksForm);
  }

  // Reads the file afresh on each call, so it sees what was written and not what a form holds in
  // its buffer. If recording 5 is missing, the test fails but goes on with zeros and an empty
  // speed.
  testing::RecordingValues StoredFive() {
    for (const testing::RecordingValues& values : testing::StoredRecordingValues())
      if (std::get<0>(values) == 5) return values;
    ADD_FAILURE() << "recording 5 is gone";
    return {};
  }

  int32_t StoredValue(Field field) {
    // Rows sort by link, then track number, so the first is track 1 of recording 5, "SO WHAT", the
    // same one StartTrackChange opens. Changing its time does not move it from that place.
    if (field == Field::kTrackTime) return std::get<2>(testing::StoredTracks()[0]);
    return field == Field::kLength ? std::get<1>(StoredFive()) : std::get<2>(StoredFive());
  }
};

// The cases share one catalogue, and each accepted case leaves its value in the file for the next
// one to start from.
TEST_F(TypedValuesTest, TypedDatesAndLengthsReadThroughDeformatAndAreStoredByTheForms) {
  for (const TypedCase& c : kCases) {
    const bool track = c.field == Field::kTrackTime;
    const char* picture = c.field == Field::kPurchaseDate ? "D5" : "T4";
    SCOPED_TRACE(std::string(picture) + " '" + c.typed + "'");
    // DeformatText gives its number as text, so the expected value is turned into text too: an
    // empty entry compares as "0".
    EXPECT_EQ(values::DeformatText(c.typed, picture), std::to_string(c.deformat));

    // Earlier cases have changed the record, so a refusal is checked against the value just before
    // it rather than the fixture's.
    const int32_t before = StoredValue(c.field);
    if (track) {
      StartTrackChange();
    } else {
      StartRecordingChange();
    }
    const platform::WindowId form = Form(track ? kTrackFormLabel : kRecordingFormLabel);
    ASSERT_NE(form, 0);
    const int entry = c.field == Field::kLength      ? rf::Length
                      : c.field == Field::kTrackTime ? tf::TrackTime
                                                     : rf::PurchaseDate;
    // Boxes adds up over the whole test, so each case counts from here.
    const std::size_t boxes = Boxes().size();
    // The first box comes up when the entry is left, which is already within TypeInto, so both
    // answers must be lined up before typing.
    if (c.stored == kRefused) driver_->AnswerMessageBoxes({Button::Ok, Button::Ok});
    // The purchase date is on the sheet's second tab, which has to be in front before it can be
    // typed into.
    if (c.field == Field::kPurchaseDate) {
      ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, 2));
    }
    ASSERT_TRUE(driver_->TypeInto(form, entry, c.typed));
    ASSERT_TRUE(driver_->PressButton(form, track ? tf::Ok : rf::Ok));
    if (c.stored == kRefused) {
      // Told when the entry is left and again by OK; nothing is written.
      ASSERT_EQ(Boxes().size(), boxes + 2);
      // This is the box OK brought up, the second of the two.
      EXPECT_NE(Boxes().back().text.find(c.why), std::string::npos) << Boxes().back().text;
      // After a refused OK the form stays open with the cursor back in the entry at fault.
      EXPECT_EQ(driver_->Read(form).focus, entry);
      // The form is still open, so it must be cancelled for the procedure to end; otherwise Finish
      // would fail.
      ASSERT_TRUE(driver_->PressButton(form, track ? tf::Cancel : rf::Cancel));
      ASSERT_TRUE(Finish());
      EXPECT_EQ(StoredValue(c.field), before);
      continue;
    }
    // The call must have ended before the response and the file are read, because the form stores
    // on its own thread.
    ASSERT_TRUE(Finish());
    EXPECT_EQ(response_, Response::Completed);
    // An accepted value is stored without a word, even where DEFORMAT calls the same text bad, as
    // with "47:03".
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_EQ(StoredValue(c.field), c.stored);
  }
}

// Once an entry is left, it shows what was stored, through its picture.
TEST_F(TypedValuesTest, EveryEntryShowsWhatItStoredOnceLeft) {
  // The entries are all typed into one open form and saved by a single OK, so the file is checked
  // only at the end.
  StartRecordingChange();
  const platform::WindowId form = Form(kRecordingFormLabel);
  ASSERT_NE(form, 0);
  // The shown texts keep their picture's width, with blanks in front. "47:03" gains its hour, the
  // speed is cut to 10 characters, -1234.565 is rounded away from zero to -1,234.57, and the day
  // 05 loses its zero while the year grows to four digits. The price is typed twice, the second
  // replacing the first.
  const struct {
    int tab;
    int entry;
    const char* typed;
    const char* shown;
  } entries[] = {
      {1, rf::Length, "47:03", " 0:47:03"},
      {1, rf::Speed, "33 1/3 RPM OR SO", "33 1/3 RPM"},
      {2, rf::Price, "-1234.565", " -1,234.57"},
      {2, rf::Price, "12.99", "     12.99"},
      {2, rf::PurchaseDate, "05/01/24", " 5/01/2024"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.typed);
    ASSERT_TRUE(driver_->ChooseTab(form, rf::Sheet, e.tab));
    ASSERT_TRUE(driver_->TypeInto(form, e.entry, e.typed));
    // TypeInto has already left the entry, so this reads the redrawn text and not the keys as
    // typed.
    EXPECT_EQ(driver_->Read(form).Control(e.entry)->Text(), e.shown);
  }
  ASSERT_TRUE(driver_->PressButton(form, rf::Ok));
  ASSERT_TRUE(Finish());
  // Cutting the speed and rounding the price are done silently, with no box.
  EXPECT_TRUE(Boxes().empty());
  // 47 * 60 + 3 seconds, from the "47:03" typed above.
  EXPECT_EQ(std::get<1>(StoredFive()), 2823);
  EXPECT_EQ(std::get<3>(StoredFive()), "33 1/3 RPM");
}

}  // namespace
}  // namespace songloft::app
