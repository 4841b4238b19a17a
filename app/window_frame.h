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
// The work area in pixels of the monitor the main window is on (the nearest one when it is on
// none), so that it grows and shows the launch picture where the user has put it; before the
// window exists, of the monitor that held the cursor at start-up, so that it opens where the user
// started it. The primary monitor's when neither could be read; all zeros when that cannot be
// either.
rect workArea();
// Where a window of the given outer size sits when centred on the area (halves truncate).
rect centredIn(const rect& area, int32_t width, int32_t height);

}  // namespace pel
