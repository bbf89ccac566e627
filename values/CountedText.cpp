// A number with the word it counts (see CountedText.h).
#include "values/CountedText.h"

namespace songloft::values {

std::string Counted(int64_t count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

}  // namespace songloft::values
