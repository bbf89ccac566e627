// Field values as the exported documents write them and the imports read
// them back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "app/exchange/ExchangeCatalogue.h"
#include "app/exchange/ExchangeFields.h"
#include "values/Dates.h"

namespace songloft::app::exchange {
namespace {

// Checks that field values survive the way into a record and out again, and that other texts are
// refused with the right reason. The first test calls the time and date functions directly; the
// second goes through StoreFieldText and FieldExportText, which work on the raw bytes of a record
// with the declaration RecordingField looks up by its exported name. Two-digit years are read
// relative to the present, so that test sets this fixed instant as the clock first and takes it
// out at the end.
std::chrono::system_clock::time_point MiddleOf2027() {
  using namespace std::chrono;
  return sys_days{year{2027} / June / 15} + hours{12};
}

// Searches the declared fields one by one. A name misspelled in a table of cases throws, which
// fails the test instead of checking some other field.
const FieldDeclaration& RecordingField(std::string_view name) {
  for (const FieldDeclaration& field : kRecordingsDeclaration.fields) {
    if (ExchangeName(field) == name) return field;
  }
  throw std::logic_error("no field " + std::string(name));
}

TEST(ExchangeFields, TimesAndDatesReadBackWhatTheyWriteAndRefuseTheRest) {
  struct Time {
    const char* text;
    int32_t seconds;  // -1: refused
  };
  // The upper limit is what a signed 16-bit number holds: 9:06:07 is 32400 + 360 + 7 = 32767
  // seconds, and one second more is refused. Minutes and seconds need two digits each, and a
  // trailing blank is not overlooked.
  const Time times[] = {{"0:00:00", 0},  {"0:03:25", 205}, {"1:00:01", 3601}, {"9:06:07", 32767},
                        {"9:06:08", -1}, {"1:60:00", -1},  {"0:3:25", -1},    {"", -1},
                        {"12", -1},      {"a:00:00", -1},  {"0:00:00 ", -1}};
  for (const Time& time : times) {
    EXPECT_EQ(SecondsOfText(time.text), time.seconds) << time.text;
    // Only accepted texts are written back, as -1 marks a refusal here and is no time.
    if (time.seconds >= 0) {
      EXPECT_EQ(SecondsText(time.seconds), time.text);
    }
  }
  struct Date {
    const char* text;
    int32_t serial;  // -1: refused
  };
  // values::Date takes month, day, year. The first and last serials are tested together with the
  // day just outside each, and 29 February with a leap year and a common one.
  const Date dates[] = {{"1999-02-05", values::Date(2, 5, 1999)},
                        {"1801-01-01", values::kFirstDateSerial},
                        {"2099-12-31", values::kLastDateSerial},
                        {"2024-02-29", values::Date(2, 29, 2024)},
                        {"2023-02-29", -1},
                        {"2023-13-01", -1},
                        {"1800-12-31", -1},
                        {"2100-01-01", -1},
                        {"99-01-01", -1},
                        {"1999/02/05", -1},
                        {"1999-2-5", -1}};
  for (const Date& date : dates) {
    EXPECT_EQ(SerialOfIsoDate(date.text), date.serial) << date.text;
    if (date.serial >= 0) {
      EXPECT_EQ(IsoDate(date.serial), date.text);
    }
  }
  EXPECT_EQ(IsoDate(values::kNoDate), "");
}

// An empty LENGTH is stored as zero although SecondsOfText refuses an empty text.
TEST(ExchangeFields, EachFormStoresWhatFitsAndSaysWhyTheRestDoesNot) {
  struct Case {
    const char* field;
    std::string text;
    const char* problem;  // empty: stored, and exported as `shown`
    // Null means the export gives back `text` unchanged; refused cases never look at it.
    const char* shown;
  };
  const Case cases[] = {
      {"TITLE", "Caf\xC3\xA9 au lait", "", "Caf\xC3\xA9 au lait"},
      {"TITLE", std::string(50, 'x'), "", nullptr},
      {"TITLE", std::string(51, 'x'), "is longer than 50 characters", nullptr},
      {"TITLE", "\xE6\x97\xA5", "holds a character outside the Windows character set", nullptr},
      {"TITLE", "\xC3", "holds a character outside the Windows character set", nullptr},
      {"PRICE", "12.99", "", "12.99"},
      {"PRICE", "-7.25", "", "-7.25"},
      {"PRICE", "99999.99", "", "99999.99"},
      {"PRICE", "5", "", "5.00"},
      {"PRICE", "123456", "is no amount of money", nullptr},
      {"PRICE", "1.999", "is no amount of money", nullptr},
      {"PRICE", "12.", "is no amount of money", nullptr},
      {"PRICE", "twelve", "is no amount of money", nullptr},
      {"LENGTH", "0:45:12", "", "0:45:12"},
      {"LENGTH", "", "", "0:00:00"},
      {"LENGTH", "-5", "", "-5"},  // a stored value no time shows survives as its number
      {"LENGTH", "45", "is no time (h:mm:ss)", nullptr},
      {"LENGTH", "10:00:00", "is no time (h:mm:ss) up to 9:06:07", nullptr},
      {"PURCHASE_DATE", "2023-04-12", "", "2023-04-12"},
      {"PURCHASE_DATE", "", "", ""},
      {"PURCHASE_DATE", "-1", "", "-1"},
      {"PURCHASE_DATE", "2023-04-31", "is no date (YYYY-MM-DD) between 1801 and 2099", nullptr},
      // Written as the catalogue shows it, with or without leading zeros;
      // a two-digit year within 80 years before to 19 after the present.
      {"PURCHASE_DATE", "05/01/24", "", "2024-01-05"},
      {"PURCHASE_DATE", "5/1/24", "", "2024-01-05"},
      {"PURCHASE_DATE", "05/01/2024", "", "2024-01-05"},
      {"PURCHASE_DATE", "15/03/1994", "", "1994-03-15"},
      {"PURCHASE_DATE", "24/12/47", "", "1947-12-24"},
      {"PURCHASE_DATE", "24/12/46", "", "2046-12-24"},
      {"PURCHASE_DATE", "31/02/59", "is no date: February 1959 has 28 days (type it as DD/MM/YYYY)",
       nullptr},
      {"PURCHASE_DATE", "12/25/94", "is no date: there is no month 25 (type it as DD/MM/YYYY)",
       nullptr},
      {"REFERENCE_NUMBER", "2147483647", "", "2147483647"},
      {"REFERENCE_NUMBER", "2147483648", "is no whole number that fits", nullptr},
      {"REFERENCE_NUMBER", "7a", "is no whole number that fits", nullptr},
  };
  // With the year at 2027, "47" is 2027 - 80 = 1947 and "46" is 2027 + 19 = 2046. A year later
  // "47" would mean 2047, so the cases hold only under a fixed clock.
  values::SetInstantSource(&MiddleOf2027);
  for (const Case& test : cases) {
    // A blank record for each case, so that no value stored by an earlier one can pass for the
    // result.
    ExchangeRecording recording = BlankRecording();
    auto* bytes = reinterpret_cast<uint8_t*>(&recording.record);
    const FieldDeclaration& field = RecordingField(test.field);
    EXPECT_EQ(StoreFieldText(field, test.text, bytes), test.problem)
        << test.field << " " << test.text;
    if (*test.problem == '\0') {
      EXPECT_EQ(FieldExportText(field, bytes), test.shown ? test.shown : test.text)
          << test.field << " " << test.text;
    }
  }
  // The source outlives this test unless taken out. The loop uses EXPECT, which does not return on
  // failure, so a failing case still gets here.
  values::SetInstantSource(nullptr);
}

}  // namespace
}  // namespace songloft::app::exchange
