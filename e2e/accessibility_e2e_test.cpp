// The real pelmora-setup.exe as assistive technology and a held key meet it, from outside: a
// WinEvent hook in this process (out of context, as a screen reader listens) on the installer's
// process while an install runs, and Enter repeated by the keyboard from before 安装 until the
// completion view shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/scope_guard.h"
#include "base/utf.h"
#include "e2e/installer_process.h"
#include "e2e/setup_window.h"
#include "e2e/test_profile.h"
#include "e2e/window_driver.h"
#include "testing/temporary_folder.h"

namespace pel::e2e {
namespace {

using namespace std::chrono_literals;

struct winEvent {
  DWORD event;
  HWND window;
  LONG object;
  LONG child;
};

// Filled by the hook on this thread while it pumps its messages: the events of the installer's
// windows. Wine's hook for one process id hears nothing (Wine 8), so the hook listens to every
// other process and keeps the installer's.
std::vector<winEvent> seen;
DWORD installer = 0;

void CALLBACK onWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                         DWORD) {
  DWORD process = 0;
  if (window != nullptr) GetWindowThreadProcessId(window, &process);
  if (process == installer) seen.push_back({event, window, object, child});
}

int liveRegionEvents() {
  int n = 0;
  for (const winEvent& e : seen) n += e.event == EVENT_OBJECT_LIVEREGIONCHANGED ? 1 : 0;
  return n;
}

// Handles this thread's messages (an out-of-context hook is called from them) until `done`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

class ScreenReaderView : public ::testing::Test {
 protected:
  void SetUp() override { keysBefore_ = csxsKeys::record(); }
  void TearDown() override { keysBefore_.restore(); }

  void start() {
    const std::string appData = joinPath(profile_.path(), "Roaming");
    result<childProcess> started =
        startProcess(programPath(), L"", environmentWithAppData(widen(appData)));
    ASSERT_TRUE(started.ok()) << started.err().message();
    process_.emplace(std::move(started).value());
    window_ = waitForTopWindow(process_->id(), mainClass, 60s);
    ASSERT_NE(window_, nullptr);
    status_ = childShowing(window_, L"Static", statusTexts);
    detail_ = childShowing(window_, L"Static", detailTexts());
    ASSERT_NE(status_, nullptr);
    ASSERT_NE(detail_, nullptr);
    ASSERT_TRUE(waitUntil([&] { return windowText(status_) == readyStatus; }, 10s));
  }

  bool completionShown() {
    return windowText(status_) == succeededStatus &&
           windowText(GetDlgItem(window_, actionId)) == succeededAction &&
           IsWindowEnabled(GetDlgItem(window_, actionId));
  }

  test::temporaryFolder profile_{"pelmora-a11y-"};
  csxsKeys keysBefore_;
  std::optional<childProcess> process_;
  HWND window_ = nullptr;
  HWND status_ = nullptr;
  HWND detail_ = nullptr;
};

TEST_F(ScreenReaderView, AHookInAnotherProcessHearsTheStatusLineChange) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The accessibility layer is not loaded until a reader asks for the window's object; then
  // oleacc is, and the window goes on as before.
  auto loaded = [&](const wchar_t* name) {
    const std::vector<std::wstring> modules = loadedModules(process_->id());
    return std::find(modules.begin(), modules.end(), name) != modules.end();
  };
  // (Wine's own DLLs load ole32 in every GUI process, so only oleacc tells here.)
  EXPECT_FALSE(loaded(L"oleacc.dll"));
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(window_, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT),
                                SMTO_BLOCK, 10000, &answer),
            0);
  EXPECT_TRUE(loaded(L"oleacc.dll"));

  seen.clear();
  installer = process_->id();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, onWinEvent, 0, 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  ASSERT_NE(hook, nullptr);
  scopeGuard unhook{[&] {
    if (hook != nullptr) UnhookWinEvent(hook);
  }};
  pressButton(GetDlgItem(window_, actionId));
  ASSERT_TRUE(pumpUntil([&] { return completionShown(); }, 120s));
  // The events come after the changes, through this thread's queue.
  pumpUntil([] { return liveRegionEvents() >= 4; }, 10s);
  UnhookWinEvent(std::exchange(hook, nullptr));

  std::vector<std::string> live;
  size_t lastLive = 0, pictureCreated = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    const winEvent& e = seen[i];
    if (e.event == EVENT_OBJECT_CREATE && e.object == OBJID_WINDOW &&
        GetDlgCtrlID(e.window) == guideButtonId) {
      pictureCreated = i;
    }
    if (e.event != EVENT_OBJECT_LIVEREGIONCHANGED) continue;
    EXPECT_EQ(e.object, OBJID_CLIENT);
    EXPECT_EQ(e.child, CHILDID_SELF);
    lastLive = i;
    live.push_back(e.window == status_   ? "status"
                   : e.window == detail_ ? "detail"
                                         : "other " + narrow(className(e.window)));
  }
  // Installing, then the outcome: each line as its text changed, and the completion view's
  // picture button made after the last of them.
  EXPECT_EQ(live, (std::vector<std::string>{"status", "detail", "status", "detail"}))
      << "events seen: " << seen.size();
  EXPECT_GT(pictureCreated, lastLive);

  pressButton(GetDlgItem(window_, actionId));
  EXPECT_EQ(process_->waitForExit(30s), std::optional<DWORD>(0));
}

// The keyboard's repeats of an Enter held from before 安装 until after the completion view
// shows, sent to whichever control has the focus: the view stays open until Enter is released
// and pressed again.
TEST_F(ScreenReaderView, EnterHeldThroughTheInstallLeavesTheCompletionViewOpen) {
  ASSERT_NO_FATAL_FAILURE(start());
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_RETURN, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM firstPress = 1 | scan;
  const LPARAM repeat = 1 | scan | (LPARAM{1} << 30);
  auto focused = [&] {
    HWND focus = focusOfThread(window_);
    return focus != nullptr ? focus : window_;
  };
  PostMessageW(focused(), WM_KEYDOWN, VK_RETURN, firstPress);
  int repeatsAfterCompletion = 0;
  int repeats = 0;
  // The keyboard repeats every 30 ms; a second of repeats after the completion view showed.
  while (repeatsAfterCompletion < 33 && repeats < 4000 && IsWindow(window_)) {
    Sleep(30);
    PostMessageW(focused(), WM_KEYDOWN, VK_RETURN, repeat);
    ++repeats;
    if (completionShown()) ++repeatsAfterCompletion;
  }
  ASSERT_TRUE(IsWindow(window_)) << "the held Enter closed the installer";
  EXPECT_EQ(repeatsAfterCompletion, 33);
  EXPECT_TRUE(completionShown());
  EXPECT_FALSE(process_->waitForExit(0ms).has_value());

  // Released and pressed again: now it acts, and 完成 closes the window.
  PostMessageW(focused(), WM_KEYUP, VK_RETURN, 1 | scan | (LPARAM{3} << 30));
  PostMessageW(focused(), WM_KEYDOWN, VK_RETURN, firstPress);
  EXPECT_EQ(process_->waitForExit(30s), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace pel::e2e
