// The main window's outer size and the desktop area it is centred on.
#pragma once

#include <cstdint>

namespace pel {

struct rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The outer rectangle of the main window for a client area of 468 x h units at the system DPI.
// Left and top come back negative. When the adjustment fails, the bare client rectangle.
rect frame(int32_t h);
// The primary display's work area in pixels; all zeros when it cannot be read.
rect workArea();
// Where a window of the given outer size sits when centred on the area (halves truncate).
rect centredIn(const rect& area, int32_t width, int32_t height);

}  // namespace pel
