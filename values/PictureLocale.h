// The locale pictures: the short and long locale dates (D17, D18) and the
// short and long locale times (T7, T8), built once at start from the locale
// settings and read by the picture compiler from any thread afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "values/Locale.h"
#include "values/Picture.h"

namespace songloft::values {

struct LocalePictures {
  std::vector<PictureCell> short_date;  // D17
  std::vector<PictureCell> long_date;   // D18
  std::vector<PictureCell> short_time;  // T7
  std::vector<PictureCell> long_time;   // T8
  std::string morning, afternoon;       // what T7 and T8 show on the 12-hour clock
};

// Replaces the locale pictures. The program calls it once the locale
// settings are read and set; a picture compiled before that builds them
// from the current locale settings of that moment.
void BuildLocalePictures(const LocaleSettings& settings);

std::shared_ptr<const LocalePictures> CurrentLocalePictures();
// Counts the replacements, so that cached compiled pictures know when they
// were built from older locale pictures.
uint64_t LocalePicturesGeneration();

// The builders, one per picture. Each gives 1 … kMaxPictureWidth cells; a
// long-date layout without any part falls back to the default layout.
std::vector<PictureCell> ShortDateCells(std::string_view layout);
std::vector<PictureCell> LongDateCells(std::string_view layout);
std::vector<PictureCell> LocaleTimeCells(const LocaleSettings& settings, bool with_seconds);

}  // namespace songloft::values
