// The colours the window paints with: the brand's own, or the system's colour scheme while the
// user has a high-contrast theme on. Everything the window and the launch picture draw takes its
// colours from `userInterface.colours` and the three shared brushes made from it.
#pragma once

#include <windows.h>

#include <functional>

namespace pel {

struct palette {
  COLORREF page;
  COLORREF footer;
  COLORREF notice;
  COLORREF separator;
  COLORREF brand;      // the brand square
  COLORREF brandBars;  // the four bars on it
  COLORREF heading;    // title, and the status line until an install succeeds
  COLORREF muted;      // summary and detail lines
  COLORREF success;    // the status line after a success
  COLORREF warningText;
  COLORREF actionFill, actionText;
  COLORREF actionPressedFill, actionPressedText;
  COLORREF actionDisabledFill, actionDisabledText;
  COLORREF link;  // the site button's and the launch-picture button's captions
  COLORREF sitePressedFill, sitePressedText;
  // A frame around each notice box, in noticeFrame; only under a contrast theme.
  bool framedNotices;
  COLORREF noticeFrame;
};

// The fixed colours of the window's design.
palette brandPalette();
// The same roles in the system's colours (`systemColour` takes a COLOR_ index): page and footer
// in the window and button faces, texts in window and button text, the brand mark and the action
// button in the selection's highlight, a disabled button's caption in grey text, and the
// footer's link-like captions in button text, the colour the theme pairs with the button face.
palette contrastPalette(const std::function<COLORREF(int index)>& systemColour);

// Chooses the palette that the services' colour source asks for and makes the three shared
// brushes from it anew. At start-up and whenever the system's colours or settings change.
void applyColours();

}  // namespace pel
