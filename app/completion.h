// The completion view: after a successful install the main window grows, moves its footer
// buttons down, may show the warning notice and shows the launch picture in a button.
#pragma once

#include <cstdint>

namespace pel {

// Where the completion view puts things, all in 96-DPI units.
struct completionLayout {
  int32_t height = 0;  // the new client height
  enum class guideKind { none, small, large } guide = guideKind::none;
  int32_t guideX = 0, guideY = 0, guideWidth = 0, guideHeight = 0;
};

// The layout for a work area `availableHeight` units high (the client height that fits),
// a picture of pictureWidth x pictureHeight pixels (0 x 0 for none) and the warning or not.
completionLayout planCompletion(int32_t availableHeight, int32_t pictureWidth,
                                int32_t pictureHeight, bool warning);

// Builds the completion view on the main window; scriptPermissionOff shows the warning notice.
void expandCompletion(bool scriptPermissionOff);

}  // namespace pel
