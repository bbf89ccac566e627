// A number with the word it counts, as the windows' summaries show it:
// "1 recording", "3 recordings".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace songloft::values {

std::string Counted(int64_t count, std::string_view one, std::string_view many);

}  // namespace songloft::values
