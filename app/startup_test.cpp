#include "app/startup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "app/completion.h"
#include "app/launch_guide.h"
#include "app/test/window_test_support.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "app/window_frame.h"
#include "install/install_environment.h"

namespace pel {
namespace {

using WindowState = test::windowStateTest;

// Each window test starts from the record as it is before start-up, whatever the last one changed.
TEST_F(WindowState, ResetPutsTheWholeRecordBack) {
  userInterface.options = optionsFor("C:\\x");
  userInterface.busy = userInterface.done = true;
  userInterface.dpi = 144;
  userInterface.height = 600;
  userInterface.actionLabel = L"x";
  userInterface.services.postMessage = nullptr;
  userInterface.services.install = nullptr;
  test::resetUserInterface();

  // A newly built record supplies the expected values, so the defaults are not repeated here.
  const userInterfaceRecord fresh;
  EXPECT_EQ(userInterface.options.appData, fresh.options.appData);
  EXPECT_FALSE(userInterface.busy || userInterface.done);
  EXPECT_EQ(userInterface.dpi, fresh.dpi);
  EXPECT_EQ(userInterface.height, fresh.height);
  EXPECT_EQ(userInterface.actionLabel, fresh.actionLabel);
  // The real call again, not the emptied one.
  using postCall = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
  // target gives a pointer only if the stored callable has exactly this type, calling convention
  // included; otherwise it is null, hence the assertion before the dereference.
  const postCall* post = userInterface.services.postMessage.target<postCall>();
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(*post, &PostMessageW);
  EXPECT_TRUE(userInterface.services.install);
}

TEST_F(WindowState, FrameHoldsTheScaledClientArea) {
  // Adjusting an empty rectangle leaves the borders and caption alone: negative left and top, so
  // right minus left is the width they add.
  RECT thickness{0, 0, 0, 0};
  AdjustWindowRectEx(&thickness, mainWindowStyle, FALSE, 0);
  struct {
    // h is a height at 96 DPI, while clientW and clientH are scaled pixels: at 120 DPI, 286 * 120
    // / 96 = 357.5, which rounds up to 358.
    int32_t dpi, h, clientW, clientH;
  } const cases[] = {{96, 286, 468, 286},
                     {120, 286, 585, 358},
                     {144, 286, 702, 429},
                     {96, 512, 468, 512},
                     {120, 556, 585, 695}};
  for (const auto& c : cases) {
    userInterface.dpi = c.dpi;
    const rect f = frame(c.h);
    EXPECT_LT(f.left, 0);
    EXPECT_LT(f.top, 0);
    EXPECT_EQ(f.right - f.left, c.clientW + (thickness.right - thickness.left)) << c.dpi;
    EXPECT_EQ(f.bottom - f.top, c.clientH + (thickness.bottom - thickness.top)) << c.dpi;
  }
}

// A second monitor, shorter than the completion view and to the right of the primary one, stands
// in for the system's monitor list; the cursor is put where the user starts the program.
TEST_F(WindowState, OpensGrowsAndShowsThePictureOnTheMonitorItWasStartedFrom) {
  // The top of 120 is deliberate: a placement that forgot to add the area's own origin would miss
  // vertically too.
  const rect second{1920, 120, 1920 + 1280, 120 + 480};
  const struct {
    const char* name;
    std::optional<POINT> cursor;
    bool monitorReadable;
    bool onSecond;
  } cases[] = {
      {"cursor on the second monitor", POINT{2500, 300}, true, true},
      {"cursor unreadable", std::nullopt, true, false},
      {"monitor unreadable", POINT{2500, 300}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    userInterface.services.cursorPosition = [&] { return c.cursor; };
    // The right and bottom edges are outside, as in a RECT; the cursor at 2500, 300 lies within
    // 1920 to 3200 and 120 to 600.
    userInterface.services.monitorWorkArea = [&](POINT p) -> std::optional<rect> {
      if (!c.monitorReadable) return std::nullopt;
      if (p.x >= second.left && p.x < second.right && p.y >= second.top && p.y < second.bottom) {
        return second;
      }
      return userInterface.services.primaryWorkArea();
    };
    // The same monitor list asked for the window: the monitor that holds its centre.
    userInterface.services.monitorOfWindow = [](HWND window) {
      RECT r{};
      GetWindowRect(window, &r);
      // Asks through the replaced call above, so an unreadable monitor is unreadable for the
      // window as well.
      return userInterface.services.monitorWorkArea(
          {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    const rect area = c.onSecond ? second : userInterface.services.primaryWorkArea();
    auto expectCentredIn = [&](HWND window) {
      RECT r{};
      GetWindowRect(window, &r);
      // A window 500 wide on the second monitor belongs at 1920 + (1280 - 500) / 2 = 2310.
      EXPECT_EQ(r.left, area.left + (area.right - area.left - (r.right - r.left)) / 2);
      EXPECT_EQ(r.top, area.top + (area.bottom - area.top - (r.bottom - r.top)) / 2);
      EXPECT_GE(r.top, area.top);
      EXPECT_LE(r.bottom, area.bottom);
    };

    test::openMainWindow(96);
    expectCentredIn(userInterface.window);
    expandCompletion(false);
    expectCentredIn(userInterface.window);
    // The completion view grows only as far as this monitor's height allows.
    RECT client{};
    GetClientRect(userInterface.window, &client);
    if (c.onSecond) {
      // The caption and borders also have to fit into the 480 pixels, so the client area gets less
      // than that.
      EXPECT_LT(client.bottom, 480);
    } else {
      EXPECT_EQ(client.bottom, 512);
    }
    openGuide();
    ASSERT_NE(userInterface.preview, nullptr);
    expectCentredIn(userInterface.preview);
    resetBetweenCases();
  }
}

TEST(Startup, OptionsComeFromAppData) {
  struct {
    std::string appData, profileRoot;
  } const cases[] = {
      {"C:\\Users\\a\\AppData\\Roaming", "C:\\Users\\a\\AppData\\Roaming\\Adobe\\After Effects"},
      {"C:\\Users\\a\\AppData\\Roaming\\", "C:\\Users\\a\\AppData\\Roaming\\Adobe\\After Effects"},
      {"C:\\x\\.\\y\\..\\z", "C:\\x\\z\\Adobe\\After Effects"},
      {"", "Adobe\\After Effects"},
  };
  for (const auto& c : cases) {
    const installOptions options = optionsFor(c.appData);
    // appData stays as given; only profileRoot is normalised, with no doubled backslash and with
    // dot segments resolved.
    EXPECT_EQ(options.appData, c.appData);
    EXPECT_EQ(options.profileRoot, c.profileRoot);
    EXPECT_EQ(options.registryPrefix, "Software\\Adobe");
  }
}

TEST(Startup, AppDataVariableIsReadAsUtf8AndEmptyWhenUnset) {
  wchar_t saved[32768];
  const DWORD length = GetEnvironmentVariableW(L"AppData", saved, 32768);
  SetEnvironmentVariableW(L"AppData", L"C:\\用户\\数据");
  EXPECT_EQ(appDataVariable(), "C:\\用户\\数据");
  SetEnvironmentVariableW(L"AppData", nullptr);
  EXPECT_EQ(appDataVariable(), "");
  // A surrogate pair is a character; a surrogate without its partner makes the value unusable.
  SetEnvironmentVariableW(L"AppData", L"C:\\\xD83D\xDE00");
  EXPECT_EQ(appDataVariable(), "C:\\\xF0\x9F\x98\x80");
  // In turn: a high surrogate before a letter, a lone low one, a high one at the end, a reversed
  // pair, and a high one before a whole pair. The first literal is split because b would otherwise
  // be read as a hex digit.
  for (const wchar_t* unpaired :
       {L"C:\\a\xD800"
        L"b",
        L"C:\\a\xDC00", L"C:\\a\xD800", L"\xDE00\xD83D", L"C:\\\xD83D\xD83D\xDE00"}) {
    SetEnvironmentVariableW(L"AppData", unpaired);
    EXPECT_EQ(appDataVariable(), "");
  }
  // A length of 0 means there was no value to save, and a null value deletes the variable again.
  SetEnvironmentVariableW(L"AppData", length > 0 ? saved : nullptr);
}

TEST(Startup, DpiFallsBackTo96WithoutGetDpiForSystem) {
  // kernel32.dll stands in for a user32.dll that lacks the export.
  EXPECT_EQ(systemDpi(GetModuleHandleW(L"kernel32.dll")), 96);
  EXPECT_EQ(systemDpi(nullptr), 96);
  const int32_t dpi = systemDpi(GetModuleHandleW(L"user32.dll"));
  EXPECT_GE(dpi, 96);
}

TEST_F(WindowState, MessageLoopEndsWhenEscapeClosesTheWindow) {
  test::openMainWindow(96);
  // Escape on the focused button: the dialog manager turns it into command 2.
  PostMessageW(userInterface.action, WM_KEYDOWN, VK_ESCAPE, 0);
  // The key was posted, not sent, since only a message this loop takes from the queue passes
  // through IsDialogMessageW.
  runMessageLoop();
  EXPECT_FALSE(IsWindow(userInterface.window));
}
}  // namespace
}  // namespace pel
