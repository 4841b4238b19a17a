/*
 * Opens the main window at several DPI values and checks the start view against literal 96-DPI
 * numbers. One table holds the expected controls and another the fonts; both are compared with
 * what Windows reports for the live handles in userInterface. The window's own size, styles and
 * position come first, focus and tab order last.
 */
#include "app/controls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/test/window_test_support.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "app/window_frame.h"

namespace pel {
namespace {

using test::clientRectOf;
using test::windowText;

// Joins the window fixture with a DPI parameter, so each DPI runs as a test of its own.
class MainWindowAtDpi : public test::windowStateTest,
                        public ::testing::WithParamInterface<int32_t> {};

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}
TEST_P(MainWindowAtDpi, ClientSizeControlsAndFontsFollowTheDpi) {
  const int32_t dpi = GetParam();
  test::openMainWindow(dpi);
  auto s = [&](int32_t v) { return scaledAt(v, dpi); };
  HWND window = userInterface.window;

  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, s(468));
  EXPECT_EQ(client.bottom, s(286));
  EXPECT_EQ(className(window), mainClassName);
  EXPECT_EQ(windowText(window), text::windowTitle);
  // The window may gain WS_VISIBLE when shown and WS_CLIPSIBLINGS from the system, so both are
  // masked out before the comparison.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~(WS_VISIBLE | WS_CLIPSIBLINGS),
            mainWindowStyle);
  // The system adds WS_EX_WINDOWEDGE to framed windows by itself; no other extended style may be
  // set.
  EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);

  // Centred on the work area.
  const rect area = workArea();
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, area.left + (area.right - area.left - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, area.top + (area.bottom - area.top - (outer.bottom - outer.top)) / 2);

  // Positions are in 96-DPI units and are scaled when compared. The ids 101 and 102 and several
  // texts are written out, so changing the matching constants fails here. The style column leaves
  // out WS_CHILD and WS_VISIBLE, which child adds.
  struct {
    HWND control;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    int id;
    int x, y, w, h;
    HFONT font;
  } const controls[] = {
      {userInterface.title, L"Static", text::title, SS_LEFT, 0, 100, 30, 336, 40,
       userInterface.fonts.title.get()},
      {userInterface.summary, L"Static", text::summary, SS_LEFT, 0, 100, 76, 336, 25,
       userInterface.fonts.normal.get()},
      {userInterface.status, L"Static", L"准备安装", SS_LEFT, 0, 28, 134, 412, 24,
       userInterface.fonts.strong.get()},
      {userInterface.detail, L"Static", L"点击「安装」开始安装或覆盖升级。", SS_LEFT, 0, 28, 165,
       412, 49, userInterface.fonts.normal.get()},
      {userInterface.action, L"Button", L"安装", WS_TABSTOP | BS_OWNERDRAW, 101, 306, 232, 134, 38,
       userInterface.fonts.strong.get()},
      {userInterface.site, L"Button", L"访问官网", WS_TABSTOP | BS_OWNERDRAW, 102, 28, 232, 90, 38,
       userInterface.fonts.normal.get()},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(::testing::Message() << "control " << c.id << " at " << c.x << "," << c.y);
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(GetParent(c.control), window);
    // Window class names ignore case: the controls are created as "STATIC" and "BUTTON", while the
    // table says "Static" and "Button".
    EXPECT_EQ(_wcsicmp(className(c.control).c_str(), c.cls), 0);
    EXPECT_EQ(windowText(c.control), c.text);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c.control, GWL_STYLE)),
              c.style | WS_CHILD | WS_VISIBLE);
    EXPECT_EQ(GetDlgCtrlID(c.control), c.id);
    const RECT r = clientRectOf(c.control);
    EXPECT_EQ(r.left, s(c.x));
    EXPECT_EQ(r.top, s(c.y));
    EXPECT_EQ(r.right - r.left, s(c.w));
    EXPECT_EQ(r.bottom - r.top, s(c.h));
    // Compares handles, not looks: the control must use the very font that userInterface owns.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c.control, WM_GETFONT, 0, 0)), c.font);
  }
  EXPECT_EQ(userInterface.actionLabel, L"安装");

  struct {
    HFONT font;
    int size;
    LONG weight;
  } const fonts[] = {{userInterface.fonts.title.get(), 29, FW_BOLD},
                     {userInterface.fonts.normal.get(), 14, FW_NORMAL},
                     {userInterface.fonts.strong.get(), 15, FW_BOLD}};
  for (const auto& f : fonts) {
    LOGFONTW logical{};
    ASSERT_EQ(GetObjectW(f.font, sizeof(logical), &logical), static_cast<int>(sizeof(logical)));
    // Negative because the size is a character height: 14 units at 144 DPI give -21.
    EXPECT_EQ(logical.lfHeight, -s(f.size));
    EXPECT_EQ(logical.lfWeight, f.weight);
    EXPECT_EQ(logical.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_STREQ(logical.lfFaceName, L"Microsoft YaHei UI");
  }

  // Tab order is creation order among the two buttons; the action button starts focused.
  EXPECT_EQ(GetFocus(), userInterface.action);
  EXPECT_EQ(GetNextDlgTabItem(window, userInterface.action, FALSE), userInterface.site);
  // Tab wraps round from the second button to the first, which shows that the start view has no
  // third tab stop.
  EXPECT_EQ(GetNextDlgTabItem(window, userInterface.site, FALSE), userInterface.action);
}

// These are 100, 125 and 150 percent scaling.
INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowAtDpi, ::testing::Values(96, 120, 144));
}  // namespace
}  // namespace pel
