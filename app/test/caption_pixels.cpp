/*
 * Compares painted captions pixel by pixel with a fresh drawing of the same text, and copies part
 * of a window from the screen into a canvas.
 */
#include "app/test/caption_pixels.h"

#include <gtest/gtest.h>

namespace pel::test {

int captionDifference(const memoryCanvas& painted, const RECT& box, const RECT& area,
                      const std::wstring& text, HFONT font, COLORREF colour, COLORREF background) {
  memoryCanvas expected(painted.width(), painted.height(), background);
  HGDIOBJ previous = SelectObject(expected.dc(), font);
  SetTextColor(expected.dc(), colour);
  SetBkMode(expected.dc(), TRANSPARENT);
  RECT within = box;
  // DT_NOPREFIX draws an ampersand as itself, so text must be the caption as seen, not with
  // doubled ampersands.
  DrawTextW(expected.dc(), text.c_str(), -1, &within,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(expected.dc(), previous);

  int differing = 0, inked = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      differing += painted.at(x, y) != expected.at(x, y) ? 1 : 0;
      inked += expected.at(x, y) != background ? 1 : 0;
    }
  }
  // Without ink in the area, two blank canvases would match and the count of 0 would prove
  // nothing.
  EXPECT_GT(inked, 0) << "DrawTextW drew nothing of the caption inside the compared rectangle";
  return differing;
}

// Reads the screen itself, so whatever covers the window is copied too.
void copyFromScreen(HWND window, const RECT& part, const memoryCanvas& into) {
  POINT origin{part.left, part.top};
  ClientToScreen(window, &origin);
  HDC screen = GetDC(nullptr);
  BitBlt(into.dc(), 0, 0, part.right - part.left, part.bottom - part.top, screen, origin.x,
         origin.y, SRCCOPY);
  ReleaseDC(nullptr, screen);
}

}  // namespace pel::test
