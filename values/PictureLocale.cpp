// Builds D17, D18, T7 and T8 from the locale settings and keeps the current
// set behind a mutex so that any thread may compile them.
#include "values/PictureLocale.h"

#include <atomic>
#include <mutex>

namespace songloft::values {
namespace {

// Turns the date layouts and time settings into rows of cells, each a character with a role, and
// publishes the four rows as one immutable shared set. Build gathers the rows from the three cell
// builders; BuildLocalePictures swaps the new set in and then raises the generation, while
// CurrentLocalePictures builds a set itself if none exists yet. Readers hold a shared pointer, so
// a replaced set lives on until the last of them lets go.
constexpr size_t kLongDateNameCells = 9;  // "MMMM" or longer
constexpr size_t kMaxYearCells = 4;
constexpr char kDefaultDateSeparator = '/';
constexpr char kDefaultTimeSeparator = ':';
constexpr char kQuote = '\'';

bool IsPartLetter(char c) {
  return c == 'd' || c == 'M' || c == 'y';
}

size_t RunLength(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && text[end] == text[at]) ++end;
  return end - at;
}

// With `leading` the first cell holds a blank instead of '0': a layout's "d" gives ' ', '0' and
// its "dd" gives '0', '0'.
void AppendTwoDigits(std::vector<PictureCell>& cells, CellRole role, bool leading) {
  cells.push_back({leading ? ' ' : '0', role});
  cells.push_back({'0', role});
}

void AppendYear(std::vector<PictureCell>& cells, size_t digits) {
  for (size_t i = 0; i < digits; ++i) cells.push_back({'0', CellRole::YearDigit});
}

// `pictures` is null until the first build and is touched only under the mutex; `generation` is
// atomic, so it can be polled without locking.
struct LocaleState {
  std::mutex mutex;
  std::shared_ptr<const LocalePictures> pictures;
  std::atomic<uint64_t> generation{0};
};

std::shared_ptr<const LocalePictures> Build(const LocaleSettings& settings) {
  auto pictures = std::make_shared<LocalePictures>();
  pictures->short_date = ShortDateCells(settings.short_date);
  pictures->long_date = LongDateCells(settings.long_date);
  pictures->short_time = LocaleTimeCells(settings, false);
  pictures->long_time = LocaleTimeCells(settings, true);
  // Longer texts are cut to the fixed length; a shorter or empty one passes unchanged, since
  // substr from 0 cannot throw.
  pictures->morning = settings.morning.substr(0, kMorningAfternoonLength);
  pictures->afternoon = settings.afternoon.substr(0, kMorningAfternoonLength);
  return pictures;
}

LocaleState& State() {
  static LocaleState state;
  return state;
}

}  // namespace

std::vector<PictureCell> ShortDateCells(std::string_view layout) {
  enum class Part { Month, Day, Year };
  Part order[3] = {Part::Month, Part::Day, Part::Year};
  // Only the first letter decides the order: "yyyy-MM-dd" gives year, month, day. An empty layout
  // or any other first character keeps month, day, year.
  if (!layout.empty() && layout.front() == 'd') {
    order[0] = Part::Day, order[1] = Part::Month, order[2] = Part::Year;
  } else if (!layout.empty() && layout.front() == 'y') {
    order[0] = Part::Year, order[1] = Part::Month, order[2] = Part::Day;
  }
  const bool day_leading = layout.find("dd") == std::string_view::npos;
  const bool month_leading = layout.find("MM") == std::string_view::npos;
  // Three or more y's in a row give four digits; fewer, or none at all, give two.
  const size_t year_digits = layout.find("yyy") != std::string_view::npos ? 4 : 2;
  char separator = kDefaultDateSeparator;
  // The character after the last M serves between all three parts, so "dd.MM.yyyy" gives '.'
  // twice. A layout that ends in the month, or has none, keeps the default.
  const size_t last_month = layout.rfind('M');
  if (last_month != std::string_view::npos && last_month + 1 < layout.size()) {
    separator = layout[last_month + 1];
  }

  std::vector<PictureCell> cells;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) cells.push_back({separator, CellRole::Separator});
    switch (order[i]) {
      case Part::Month:
        AppendTwoDigits(cells, CellRole::MonthDigit, month_leading);
        break;
      case Part::Day:
        AppendTwoDigits(cells, CellRole::DayDigit, day_leading);
        break;
      case Part::Year:
        AppendYear(cells, year_digits);
        break;
    }
  }
  return cells;
}

std::vector<PictureCell> LongDateCells(std::string_view layout) {
  std::vector<PictureCell> cells;
  bool have_day = false, have_month = false, have_year = false;
  size_t at = 0;

  // Skips one stretch of text that is not a part letter, quoted text whole.
  auto skip_text = [&] {
    while (at < layout.size() && !IsPartLetter(layout[at])) {
      if (layout[at] == kQuote) {
        // Letters inside quotes must not count as parts; without a closing quote the rest of the
        // layout is skipped.
        const size_t close = layout.find(kQuote, at + 1);
        at = close == std::string_view::npos ? layout.size() : close + 1;
      } else {
        ++at;
      }
    }
  };
  // The text after a part up to the next part letter, as separator cells.
  auto append_text = [&] {
    while (at < layout.size() && !IsPartLetter(layout[at])) {
      if (layout[at] == kQuote) {
        size_t close = layout.find(kQuote, at + 1);
        if (close == std::string_view::npos) close = layout.size();
        // The quotes themselves give no cells: after the day in "d 'de' MMMM" come a blank, 'd',
        // 'e' and a blank.
        for (size_t i = at + 1; i < close; ++i) cells.push_back({layout[i], CellRole::Separator});
        at = close == layout.size() ? close : close + 1;
      } else {
        cells.push_back({layout[at], CellRole::Separator});
        ++at;
      }
    }
  };

  // The weekday is never shown; nor is anything before the first part.
  if (!layout.empty() && layout[0] == 'd' && RunLength(layout, 0) >= 3) at = RunLength(layout, 0);
  // For "dddd, MMMM d, yyyy" the weekday has moved `at` to 4; this passes the comma and blank, so
  // the cells start with the month name.
  skip_text();
  while (at < layout.size()) {
    const char letter = layout[at];
    const size_t run = RunLength(layout, at);
    at += run;
    // A later weekday or a repeated part matches no branch and adds no cells of its own, but the
    // text after it is still appended.
    if (letter == 'd' && run <= 2 && !have_day) {
      have_day = true;
      AppendTwoDigits(cells, CellRole::DayDigit, run == 1);
    } else if (letter == 'M' && !have_month) {
      have_month = true;
      if (run <= 2) {
        AppendTwoDigits(cells, CellRole::MonthDigit, run == 1);
      } else {
        const size_t names = run == 3 ? 3 : kLongDateNameCells;
        for (size_t i = 0; i < names; ++i) cells.push_back({' ', CellRole::MonthName});
      }
    } else if (letter == 'y' && !have_year) {
      have_year = true;
      // The run length is the digit count, at most four: "yy" gives two cells, "yyyyy" four.
      AppendYear(cells, std::min(run, kMaxYearCells));
    }
    append_text();
  }
  // A layout such as "dddd" alone ends here. The default layout must contain a part, or this call
  // would repeat without end.
  if (!have_day && !have_month && !have_year) return LongDateCells(LocaleSettings{}.long_date);
  // Quoted text can be of any length, so cells beyond the widest picture are dropped from the
  // right.
  if (cells.size() > static_cast<size_t>(kMaxPictureWidth)) cells.resize(kMaxPictureWidth);
  return cells;
}

std::vector<PictureCell> LocaleTimeCells(const LocaleSettings& settings, bool with_seconds) {
  const char separator =
      settings.time_separator.empty() ? kDefaultTimeSeparator : settings.time_separator[0];
  std::vector<PictureCell> cells;
  AppendTwoDigits(cells, CellRole::HourDigit, settings.hour_leading_zero == 0);
  cells.push_back({separator, CellRole::Separator});
  AppendTwoDigits(cells, CellRole::MinuteDigit, false);
  if (with_seconds) {
    cells.push_back({separator, CellRole::Separator});
    AppendTwoDigits(cells, CellRole::SecondDigit, false);
  }
  // On the 12-hour clock three cells follow, the last a fixed 'M': with seconds the row has 8 + 3
  // = 11 cells, without them 5 + 3 = 8.
  if (settings.time_format == 0) {
    cells.push_back({' ', CellRole::Literal});
    cells.push_back({' ', CellRole::MorningAfternoon});
    cells.push_back({'M', CellRole::Literal});
  }
  return cells;
}

void BuildLocalePictures(const LocaleSettings& settings) {
  // Built before locking, so readers wait only for the pointer swap.
  auto pictures = Build(settings);
  LocaleState& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.pictures = std::move(pictures);
  }
  // Raised after the swap: a reader that sees the new number and then fetches the pictures cannot
  // get the old set.
  state.generation.fetch_add(1);
}

std::shared_ptr<const LocalePictures> CurrentLocalePictures() {
  LocaleState& state = State();
  std::lock_guard lock(state.mutex);
  // Building under the lock keeps two first callers from each making a set.
  if (!state.pictures) state.pictures = Build(CurrentLocale());
  return state.pictures;
}

uint64_t LocalePicturesGeneration() {
  return State().generation.load();
}

}  // namespace songloft::values
