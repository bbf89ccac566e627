// Images made at test time for the cover tests: encoded by Qt, or a PNG
// whose header alone is there.
#pragma once

#include <cstdint>
#include <string>

namespace songloft::app::testing {

// A width x height image of one colour, encoded as `format` ("PNG", "JPEG",
// "BMP").
std::string EncodedImage(int width, int height, const char* format, uint32_t rgb = 0xC82828);

// A PNG whose header says width x height and whose rows never come: what a
// decoder would have to make room for is all the header's.
std::string PngHeaderOnly(uint32_t width, uint32_t height);

}  // namespace songloft::app::testing
