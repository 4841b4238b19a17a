#include "app/colours.h"

#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {

palette brandPalette() {
  palette p{};
  p.page = colour::page;
  p.footer = colour::footer;
  p.notice = colour::notice;
  p.separator = colour::separator;
  p.brand = colour::brand;
  p.brandBars = colour::white;
  p.heading = colour::heading;
  p.muted = colour::muted;
  p.success = colour::success;
  p.warningText = colour::warningText;
  p.actionFill = colour::actionNormal;
  p.actionText = colour::white;
  p.actionPressedFill = colour::actionPressed;
  p.actionPressedText = colour::white;
  p.actionDisabledFill = colour::actionDisabled;
  p.actionDisabledText = colour::white;
  p.link = colour::link;
  p.sitePressedFill = colour::sitePressed;
  p.sitePressedText = colour::link;
  p.framedNotices = false;
  p.noticeFrame = colour::notice;
  return p;
}

palette contrastPalette(const std::function<COLORREF(int index)>& systemColour) {
  const COLORREF window = systemColour(COLOR_WINDOW);
  const COLORREF windowText = systemColour(COLOR_WINDOWTEXT);
  const COLORREF buttonFace = systemColour(COLOR_BTNFACE);
  const COLORREF buttonText = systemColour(COLOR_BTNTEXT);
  const COLORREF highlight = systemColour(COLOR_HIGHLIGHT);
  const COLORREF highlightText = systemColour(COLOR_HIGHLIGHTTEXT);
  palette p{};
  p.page = window;
  p.footer = buttonFace;
  p.notice = buttonFace;
  p.separator = windowText;
  p.brand = highlight;
  p.brandBars = highlightText;
  // A contrast theme has one text colour per surface: the design's shades of grey and green
  // would be the very low contrast the theme is there to avoid.
  p.heading = windowText;
  p.muted = windowText;
  p.success = windowText;
  p.warningText = buttonText;
  p.actionFill = highlight;
  p.actionText = highlightText;
  p.actionPressedFill = buttonText;
  p.actionPressedText = buttonFace;
  p.actionDisabledFill = buttonFace;
  p.actionDisabledText = systemColour(COLOR_GRAYTEXT);
  // The footer's link-like captions sit on the button face: the hot-tracking colour is promised
  // to stand out only on the window colour.
  p.link = buttonText;
  p.sitePressedFill = highlight;
  p.sitePressedText = highlightText;
  p.framedNotices = true;
  p.noticeFrame = windowText;
  return p;
}

void applyColours() {
  const windowServices& services = userInterface.services;
  userInterface.colours =
      services.highContrast() ? contrastPalette(services.systemColour) : brandPalette();
  const palette& p = userInterface.colours;
  userInterface.pageBrush.reset(CreateSolidBrush(p.page));
  userInterface.footerBrush.reset(CreateSolidBrush(p.footer));
  userInterface.noticeBrush.reset(CreateSolidBrush(p.notice));
}

}  // namespace pel
