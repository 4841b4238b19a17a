#include "app/completion.h"

#include <windows.h>

#include <algorithm>

#include "app/announce.h"
#include "app/controls.h"
#include "app/launch_guide.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "app/window_frame.h"

namespace pel {

namespace {
constexpr int32_t warningAllowance = 44;
constexpr int32_t tallestWithPicture = 512;
constexpr int32_t footerRowOffset = 54;  // footer buttons sit this far above the bottom
constexpr int32_t contentTop = 218;
constexpr int32_t maxPictureWidth = 412;
constexpr int32_t captionBand = 28;
constexpr int32_t minPictureHeight = 50;
}  // namespace

completionLayout planCompletion(int32_t availableHeight, int32_t pictureWidth,
                                int32_t pictureHeight, bool warning) {
  const bool picture = pictureWidth > 0 && pictureHeight > 0;
  const int32_t a = warning ? warningAllowance : 0;
  const int32_t base = startHeight + a;
  const int32_t cap = (picture ? tallestWithPicture : startHeight) + a;
  completionLayout plan;
  // The base wins over the available room: the window never gets shorter than the start view.
  plan.height = std::min(std::max(availableHeight, base), cap);
  if (!picture) return plan;

  const int32_t room = plan.height - a - 326;  // units left for the picture itself
  if (room < minPictureHeight) {
    plan.guide = completionLayout::guideKind::small;
    plan.guideX = 143;
    plan.guideY = plan.height - footerRowOffset;
    plan.guideWidth = 130;
    plan.guideHeight = 38;
    return plan;
  }
  const int32_t pw = std::min(room * pictureWidth / pictureHeight, maxPictureWidth);
  const int32_t ph = pictureHeight * pw / pictureWidth;
  plan.guide = completionLayout::guideKind::large;
  plan.guideX = (clientWidth - pw) / 2;
  plan.guideY = contentTop + a;
  plan.guideWidth = pw;
  plan.guideHeight = ph + captionBand;
  return plan;
}

void expandCompletion(bool scriptPermissionOff) {
  userInterface.guide = loadGuide();
  const guideImage& image = userInterface.guide;
  const bool picture = !image.pixels.empty();

  const rect area = workArea();
  const int32_t areaWidth = area.right - area.left;
  const int32_t areaHeight = area.bottom - area.top;
  const rect start = frame(startHeight);
  const int32_t overhead = (start.bottom - start.top) - scaled(startHeight);
  const int32_t available = (areaHeight - overhead) * 96 / userInterface.dpi;

  const completionLayout plan = planCompletion(available, picture ? image.width : 0,
                                               picture ? image.height : 0, scriptPermissionOff);
  userInterface.height = plan.height;
  const rect outer = frame(plan.height);
  const int32_t outerWidth = outer.right - outer.left;
  const int32_t outerHeight = outer.bottom - outer.top;

  const int32_t footerY = scaled(plan.height - footerRowOffset);
  MoveWindow(userInterface.action, scaled(306), footerY, scaled(134), scaled(38), FALSE);
  MoveWindow(userInterface.site, scaled(28), footerY, scaled(90), scaled(38), FALSE);
  // Centred again wherever the user had moved the window.
  MoveWindow(userInterface.window, area.left + (areaWidth - outerWidth) / 2,
             area.top + (areaHeight - outerHeight) / 2, outerWidth, outerHeight, TRUE);

  if (scriptPermissionOff) {
    userInterface.warning = child(L"STATIC", text::warningNotice, SS_LEFT, 0, 39, 226, 390, 22,
                                  userInterface.fonts.normal.get());
  }
  if (plan.guide == completionLayout::guideKind::small) {
    userInterface.guideButton =
        child(L"BUTTON", text::guideButtonSmall, WS_TABSTOP, guideButtonId, plan.guideX,
              plan.guideY, plan.guideWidth, plan.guideHeight, userInterface.fonts.normal.get());
  } else if (plan.guide == completionLayout::guideKind::large) {
    userInterface.guideButton = child(L"BUTTON", text::guideButtonLarge, WS_TABSTOP | BS_OWNERDRAW,
                                      guideButtonId, plan.guideX, plan.guideY, plan.guideWidth,
                                      plan.guideHeight, userInterface.fonts.normal.get());
  }

  InvalidateRect(userInterface.window, nullptr, TRUE);
  InvalidateRect(userInterface.site, nullptr, FALSE);
  if (userInterface.warning != nullptr) {
    InvalidateRect(userInterface.warning, nullptr, TRUE);
    UpdateWindow(userInterface.warning);
    announceChange(userInterface.warning);
  }
}

}  // namespace pel
