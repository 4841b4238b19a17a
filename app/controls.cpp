/*
 * Builds the start view: layout creates the fonts first, then the controls through child, and
 * stores them all in the shared userInterface. Both helpers scale 96-DPI lengths to pixels
 * themselves, so callers pass unscaled numbers. The main window and instance must already be in
 * userInterface.
 */
#include "app/controls.h"

#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {

namespace {
constexpr DWORD_PTR textStyle = SS_LEFT;
constexpr DWORD_PTR buttonStyle = WS_TABSTOP | BS_OWNERDRAW;
}  // namespace

// The caller owns the returned font; layout hands it to the reset of a fontSet member.
HFONT font(int32_t size, int32_t weight) {
  // A negative height asks for the character height rather than the cell height.
  return CreateFontW(-scaled(size), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei UI");
}

HWND child(const wchar_t* className, const wchar_t* text, DWORD_PTR style, UINT_PTR id, int32_t x,
           int32_t y, int32_t width, int32_t height, HFONT font) {
  // For a child window the menu parameter carries the control id, which is why the id is cast to
  // HMENU.
  HWND control =
      CreateWindowExW(0, className, text, static_cast<DWORD>(style) | WS_CHILD | WS_VISIBLE,
                      scaled(x), scaled(y), scaled(width), scaled(height), userInterface.window,
                      reinterpret_cast<HMENU>(id), userInterface.instance, nullptr);
  // WM_SETFONT does not pass ownership, so the font must outlive the control's use of it.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return control;
}

void layout() {
  fontSet& fonts = userInterface.fonts;
  // A second layout (the tests make many windows) frees the fonts of the first.
  fonts.title.reset(font(29, FW_BOLD));
  fonts.normal.reset(font(14, FW_NORMAL));
  fonts.strong.reset(font(15, FW_BOLD));

  userInterface.title =
      child(L"STATIC", text::title, textStyle, 0, 100, 30, 336, 40, fonts.title.get());
  userInterface.summary =
      child(L"STATIC", text::summary, textStyle, 0, 100, 76, 336, 25, fonts.normal.get());
  userInterface.status =
      child(L"STATIC", text::readyStatus, textStyle, 0, 28, 134, 412, 24, fonts.strong.get());
  userInterface.detail =
      child(L"STATIC", text::readyDetail, textStyle, 0, 28, 165, 412, 49, fonts.normal.get());

  userInterface.actionLabel = text::readyAction;
  userInterface.action = child(L"BUTTON", text::readyAction, buttonStyle, actionId, 306, 232, 134,
                               38, fonts.strong.get());
  // Created after the action button, so Tab goes from that button to this one.
  userInterface.site =
      child(L"BUTTON", text::siteButton, buttonStyle, siteId, 28, 232, 90, 38, fonts.normal.get());
}

}  // namespace pel
