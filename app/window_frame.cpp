#include "app/window_frame.h"

#include <windows.h>

#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {

rect frame(int32_t h) {
  RECT r{0, 0, scaled(clientWidth), scaled(h)};
  AdjustWindowRectEx(&r, mainWindowStyle, FALSE, 0);
  return {r.left, r.top, r.right, r.bottom};
}

rect workArea() {
  const windowServices& services = userInterface.services;
  // Once the window exists it stays where the user put it: on the monitor that holds it.
  if (userInterface.window != nullptr) {
    if (std::optional<rect> area = services.monitorOfWindow(userInterface.window)) return *area;
  }
  if (userInterface.startPoint) {
    if (std::optional<rect> area = services.monitorWorkArea(*userInterface.startPoint))
      return *area;
  }
  return services.primaryWorkArea();
}

rect centredIn(const rect& area, int32_t width, int32_t height) {
  int32_t x = area.left + (area.right - area.left - width) / 2;
  int32_t y = area.top + (area.bottom - area.top - height) / 2;
  return {x, y, x + width, y + height};
}

}  // namespace pel
