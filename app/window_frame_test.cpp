// Which monitor's work area the window uses. Wine shows one monitor, so the monitors here are
// faked through the services: they stand for a system with two, the cursor on the left one at
// start-up and the window dragged to the right one afterwards.
#include "app/window_frame.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <tuple>

#include "app/launch_guide.h"
#include "app/test/window_test_support.h"
#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {
namespace {

constexpr rect leftMonitor{0, 0, 1920, 1040};
constexpr rect rightMonitor{1920, -200, 3200, 824};
constexpr rect primary{0, 0, 1600, 900};

std::tuple<int32_t, int32_t, int32_t, int32_t> corners(const rect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// Where the faked window is: on the right monitor, or on one whose information cannot be read.
std::optional<rect> windowMonitor;

void fakeMonitors(std::optional<POINT> cursor) {
  windowServices& services = userInterface.services;
  static std::optional<POINT> cursorAt;
  cursorAt = cursor;
  services.cursorPosition = [] { return cursorAt; };
  services.monitorWorkArea = [](POINT p) -> std::optional<rect> {
    if (p.x >= leftMonitor.left && p.x < leftMonitor.right && p.y >= 0 && p.y < 1040) {
      return leftMonitor;
    }
    return std::nullopt;
  };
  services.monitorOfWindow = [](HWND window) -> std::optional<rect> {
    EXPECT_EQ(window, userInterface.window);
    return windowMonitor;
  };
  services.primaryWorkArea = [] { return primary; };
}

using WorkArea = test::windowStateTest;

TEST_F(WorkArea, TheCursorsMonitorUntilTheWindowExistsThenTheWindows) {
  const struct {
    const char* name;
    std::optional<POINT> cursor;
    bool window;
    std::optional<rect> windowOn;
    rect expected;
  } cases[] = {
      {"before the window, the cursor's monitor", POINT{100, 100}, false, rightMonitor,
       leftMonitor},
      {"before the window, the cursor on no monitor", POINT{-5000, 100}, false, rightMonitor,
       primary},
      {"before the window, no cursor", std::nullopt, false, rightMonitor, primary},
      {"the window's monitor", POINT{100, 100}, true, rightMonitor, rightMonitor},
      {"the window's monitor unreadable, the cursor's", POINT{100, 100}, true, std::nullopt,
       leftMonitor},
      {"neither readable, the primary", std::nullopt, true, std::nullopt, primary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeMonitors(c.cursor);
    windowMonitor = c.windowOn;
    userInterface.startPoint = userInterface.services.cursorPosition();
    userInterface.window = c.window ? reinterpret_cast<HWND>(0x1234) : nullptr;
    EXPECT_EQ(corners(workArea()), corners(c.expected));
    userInterface.window = nullptr;
  }
}

// Started on the left monitor, dragged to the right one while it installs: the completion view
// and the enlarged picture open on the right one.
TEST_F(WorkArea, TheWindowStaysOnTheMonitorItWasDraggedTo) {
  fakeMonitors(POINT{100, 100});
  windowMonitor = std::nullopt;
  test::openMainWindow(96);
  RECT placed{};
  GetWindowRect(userInterface.window, &placed);
  EXPECT_GE(placed.left, leftMonitor.left);
  EXPECT_LE(placed.right, leftMonitor.right);

  windowMonitor = rightMonitor;
  userInterface.services.install = [](const installOptions&) { return installResult{}; };
  SendMessageW(userInterface.window, WM_COMMAND, actionId, 0);
  ASSERT_TRUE(test::pumpUntil([] { return userInterface.done; }));
  RECT grown{};
  GetWindowRect(userInterface.window, &grown);
  const rect centred = centredIn(rightMonitor, grown.right - grown.left, grown.bottom - grown.top);
  EXPECT_EQ(grown.left, centred.left);
  EXPECT_EQ(grown.top, centred.top);

  SendMessageW(userInterface.window, WM_COMMAND, guideButtonId, 0);
  ASSERT_NE(userInterface.preview, nullptr);
  RECT picture{};
  GetWindowRect(userInterface.preview, &picture);
  EXPECT_GE(picture.left, rightMonitor.left);
  EXPECT_LE(picture.right, rightMonitor.right);
  EXPECT_GE(picture.top, rightMonitor.top);
}

TEST_F(WorkArea, TheRealWindowMonitorHoldsTheWindow) {
  test::openMainWindow(96);
  std::optional<rect> area = userInterface.services.monitorOfWindow(userInterface.window);
  ASSERT_TRUE(area.has_value());
  RECT r{};
  GetWindowRect(userInterface.window, &r);
  const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  std::optional<rect> atCentre = userInterface.services.monitorWorkArea(centre);
  ASSERT_TRUE(atCentre.has_value());
  EXPECT_EQ(corners(*area), corners(*atCentre));
}

}  // namespace
}  // namespace pel
