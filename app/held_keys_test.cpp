// A held Enter or Space through the program's own message loop: the keyboard's repeats (WM_KEYDOWN
// with bit 30 set) between the views, and through the failure's message box. Every step is a
// posted message; the loop runs until it has handled all of them, and the worker's completion
// is posted by the test at the step where the row wants it, so nothing waits on time.
#include "app/held_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "app/test/window_test_support.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {
namespace {

// Set by one thread, waited for by another. The limit only keeps a broken run from hanging.
class flag {
 public:
  void raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return raised_; });
  }
  void lower() {
    std::lock_guard lock(mutex_);
    raised_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

struct recorded {
  static inline std::atomic<int> installs{0};
  static inline std::atomic<bool> failInstall{false};
  static inline int sites = 0;
  // The worker has put its result and would post the completion message now.
  static inline flag workerDone;
};

installResult fakeInstall(const installOptions&) {
  ++recorded::installs;
  installResult outcome;
  if (recorded::failInstall) outcome.err = newError("磁盘已满");
  return outcome;
}

enum class act { down, repeat, up, complete };
enum class at { action, site, picture };

struct step {
  act what;
  WORD key = VK_RETURN;
  at on = at::action;
};

HWND target(at on) {
  switch (on) {
    case at::action:
      return userInterface.action;
    case at::site:
      return userInterface.site;
    case at::picture:
      return userInterface.guideButton;
  }
  return nullptr;
}

LPARAM keyData(WORD key, act what) {
  LPARAM data = 1 | (static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16);
  if (what == act::repeat || what == act::up) data |= LPARAM{1} << 30;  // the key was down
  if (what == act::up) data |= LPARAM{1} << 31;
  return data;
}

// Handles every message posted so far; a WM_QUIT posted after them comes out last.
void runPosted() {
  PostQuitMessage(0);
  runMessageLoop();
}

// The main window with an install that ends at once, whose completion message the test posts
// itself (`complete`), in order with the keys.
void openWindow() {
  test::openMainWindow(96);
  userInterface.services.install = fakeInstall;
  userInterface.services.openSite = [](HWND) { ++recorded::sites; };
  userInterface.services.postMessage = [](HWND, UINT, WPARAM, LPARAM) {
    recorded::workerDone.raise();
    return TRUE;
  };
  recorded::installs = 0;
  recorded::sites = 0;
  recorded::failInstall = false;
  recorded::workerDone.lower();
}

void play(const std::vector<step>& steps) {
  for (const step& s : steps) {
    if (s.what == act::complete) {
      // The install started by the keys before this step: its worker must have finished.
      runPosted();
      ASSERT_TRUE(recorded::workerDone.wait());
      recorded::workerDone.lower();
      PostMessageW(userInterface.window, completionMessage, 0, 0);
      // The keys after it find the view it made.
      runPosted();
      continue;
    }
    HWND control = target(s.on);
    ASSERT_NE(control, nullptr);
    PostMessageW(control, s.what == act::up ? WM_KEYUP : WM_KEYDOWN, s.key, keyData(s.key, s.what));
  }
  runPosted();
}

struct heldCase {
  const char* name;
  std::vector<step> steps;
  int installs;
  bool done;    // the completion view is shown
  bool closed;  // the window is gone
  int sites;
};

const std::vector<step> installed = {{act::down}, {act::up}, {act::complete}};

std::vector<step> operator+(std::vector<step> a, const std::vector<step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const heldCase heldCases[] = {
    {"Enter held on 安装 through the install leaves the completion view open",
     {{act::down}, {act::repeat}, {act::repeat}, {act::complete}, {act::repeat}, {act::repeat}},
     1,
     true,
     false,
     0},
    {"then released and pressed again, it closes the window",
     {{act::down}, {act::repeat}, {act::complete}, {act::repeat}, {act::up}, {act::down}},
     1,
     true,
     true,
     0},
    {"repeats alone press no button of the start view",
     {{act::repeat},
      {act::repeat, VK_SPACE},
      {act::up, VK_SPACE},
      {act::repeat, VK_RETURN, at::site},
      {act::repeat, VK_SPACE, at::site},
      {act::up, VK_SPACE, at::site}},
     0,
     false,
     false,
     0},
    {"repeats alone press no button of the completion view",
     installed + std::vector<step>{{act::repeat},
                                   {act::repeat, VK_SPACE},
                                   {act::up, VK_SPACE},
                                   {act::repeat, VK_RETURN, at::site},
                                   {act::repeat, VK_RETURN, at::picture},
                                   {act::repeat, VK_SPACE, at::picture},
                                   {act::up, VK_SPACE, at::picture}},
     1, true, false, 0},
    {"Space held on 安装 installs once, on its release",
     {{act::down, VK_SPACE},
      {act::repeat, VK_SPACE},
      {act::repeat, VK_SPACE},
      {act::up, VK_SPACE},
      {act::complete}},
     1,
     true,
     false,
     0},
    {"Space pushed on the site button while installing does not click once the view changed",
     {{act::down},
      {act::up},
      {act::down, VK_SPACE, at::site},
      {act::complete},
      {act::repeat, VK_SPACE, at::site},
      {act::up, VK_SPACE, at::site}},
     1,
     true,
     false,
     0},
    {"a fresh press after the view changed still acts",
     installed + std::vector<step>{{act::down, VK_SPACE, at::site}, {act::up, VK_SPACE, at::site}},
     1, true, false, 1},
};

using HeldKeys = test::windowStateTest;

TEST_F(HeldKeys, ActOnceAndNotAcrossAViewChange) {
  for (const heldCase& c : heldCases) {
    SCOPED_TRACE(c.name);
    openWindow();
    HWND window = userInterface.window;
    ASSERT_NO_FATAL_FAILURE(play(c.steps));
    EXPECT_EQ(recorded::installs, c.installs);
    EXPECT_EQ(!IsWindow(window), c.closed);
    if (!c.closed) {
      EXPECT_EQ(userInterface.done, c.done);
    }
    EXPECT_EQ(recorded::sites, c.sites);
    EXPECT_FALSE(userInterface.busy);
    resetBetweenCases();
  }
}

// The messages that reach the message filters of the window thread after the window's own, once
// the window's own has decided: the marker shows that the box has handled everything posted
// before it.
struct filterWatch {
  static inline HHOOK hook = nullptr;
  static inline UINT marker = WM_APP + 0x77;
  static inline flag markerSeen;
  static inline std::atomic<int> enterRepeats{0};

  static LRESULT CALLBACK filter(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0) {
      const MSG& message = *reinterpret_cast<const MSG*>(lParam);
      if (message.message == marker) markerSeen.raise();
      if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
          (message.lParam & (LPARAM{1} << 30))) {
        ++enterRepeats;
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
};

// Enter pressed on 安装 and held: the install fails and its message box opens while the keyboard
// keeps repeating. The box stays open through the repeats, no retry starts behind it, and once
// the user closes it the repeats still start nothing.
TEST_F(HeldKeys, EnterHeldThroughAFailedInstallLeavesTheBoxOpen) {
  openWindow();
  recorded::failInstall = true;
  // Installed before the box's own filter, so called after it: it sees only what that one passes.
  filterWatch::hook =
      SetWindowsHookExW(WH_MSGFILTER, filterWatch::filter, nullptr, GetCurrentThreadId());
  ASSERT_NE(filterWatch::hook, nullptr);
  filterWatch::markerSeen.lower();
  filterWatch::enterRepeats = 0;

  play({{act::down}, {act::repeat}, {act::repeat}});
  ASSERT_TRUE(recorded::workerDone.wait());
  ASSERT_EQ(recorded::installs, 1);

  const DWORD windowThread = GetCurrentThreadId();
  HWND action = userInterface.action;
  const LPARAM repeat = keyData(VK_RETURN, act::repeat);
  bool boxFound = false, openAfterRepeats = false, closedAfterwards = false;
  int installsWhileOpen = -1;
  std::thread user([&] {
    HWND box = nullptr;
    for (int i = 0; i < 3000 && box == nullptr; ++i) {
      box = FindWindowW(L"#32770", text::failedCaption);
      if (box == nullptr) Sleep(10);
    }
    boxFound = box != nullptr;
    if (box != nullptr) {
      HWND button = FindWindowExW(box, nullptr, L"Button", nullptr);
      for (int i = 0; i < 5; ++i) PostMessageW(button, WM_KEYDOWN, VK_RETURN, repeat);
      PostMessageW(box, filterWatch::marker, 0, 0);
      if (filterWatch::markerSeen.wait()) {
        openAfterRepeats = IsWindow(box) && IsWindowVisible(box);
        installsWhileOpen = recorded::installs;
      }
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      for (int i = 0; i < 3000 && IsWindow(box); ++i) Sleep(10);
      closedAfterwards = !IsWindow(box);
      // Still held after the box has gone: the repeats reach the 重试 button's loop again.
      for (int i = 0; i < 5; ++i) PostMessageW(action, WM_KEYDOWN, VK_RETURN, repeat);
    }
    PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
  });
  PostMessageW(userInterface.window, completionMessage, 0, 0);
  runMessageLoop();
  user.join();
  UnhookWindowsHookEx(filterWatch::hook);

  ASSERT_TRUE(boxFound);
  EXPECT_TRUE(openAfterRepeats);
  EXPECT_EQ(filterWatch::enterRepeats, 0);
  EXPECT_EQ(installsWhileOpen, 1);
  EXPECT_TRUE(closedAfterwards);
  // The repeats after the box posted before the WM_QUIT: handled, and nothing started.
  EXPECT_EQ(recorded::installs, 1);
  EXPECT_FALSE(userInterface.busy);
  EXPECT_EQ(test::windowText(userInterface.status), text::failedStatus);
  EXPECT_EQ(test::windowText(userInterface.action), text::failedAction);
}

}  // namespace
}  // namespace pel
