// The decoded launch picture: rows top to bottom, each pixel blue, green, red and a zero byte,
// the layout a 32-bit top-down DIB expects.
#pragma once

#include <cstdint>
#include <vector>

namespace pel {

struct guideImage {
  std::vector<uint8_t> pixels;  // width * height * 4 bytes; empty when there is no picture
  int32_t width = 0;
  int32_t height = 0;
};

}  // namespace pel
