/*
 * Sends messages straight to a real main window and checks how windowProc handles closing, the
 * cursor, activation and a completion message without an install. The tests set fields of
 * userInterface such as busy and lastFocus directly, because windowProc reads them as each message
 * arrives. SendMessageW returns only after the procedure has run, so the checks can follow at once
 * without pumping.
 */
#include "app/window_proc.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "app/test/window_test_support.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"

namespace pel {
namespace {

using test::windowText;
using WindowState = test::windowStateTest;

TEST_F(WindowState, CloseAndEscapeAreIgnoredWhileBusyAndHonouredOtherwise) {
  struct {
    UINT message;
    WPARAM wParam;
  } const ways[] = {{WM_CLOSE, 0}, {WM_COMMAND, IDCANCEL}};
  for (const auto& way : ways) {
    // Only busy may decide, so each way of closing must behave the same before and after an
    // install is done.
    for (bool done : {false, true}) {
      test::openMainWindow(96);
      HWND window = userInterface.window;
      userInterface.done = done;
      userInterface.busy = true;
      EXPECT_EQ(SendMessageW(window, way.message, way.wParam, 0), 0);
      EXPECT_TRUE(IsWindow(window));
      EXPECT_FALSE(test::takeQuitMessage());

      userInterface.busy = false;
      // WM_CLOSE now reaches DefWindowProcW, which destroys the window, while IDCANCEL destroys it
      // directly; both end in WM_DESTROY, which posts the quit.
      SendMessageW(window, way.message, way.wParam, 0);
      EXPECT_FALSE(IsWindow(window)) << way.message;
      EXPECT_TRUE(test::takeQuitMessage()) << way.message;
      test::resetUserInterface();
    }
  }
}

TEST_F(WindowState, HandCursorOnlyOverTheLaunchPictureButton) {
  test::openMainWindow(96);
  HWND window = userInterface.window;
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  const LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);

  // Before the completion view there is no launch-picture button: a zero wParam is not it.
  SetCursor(nullptr);
  EXPECT_EQ(SendMessageW(window, WM_SETCURSOR, 0, overClient), 0);
  EXPECT_NE(GetCursor(), hand);
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(userInterface.action), overClient);
  EXPECT_NE(GetCursor(), hand);

  // windowProc compares only the handle with guideButton, so a plain child button will do and no
  // install has to run first.
  userInterface.guideButton =
      CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window,
                      reinterpret_cast<HMENU>(103), userInterface.instance, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(userInterface.guideButton),
                         overClient),
            TRUE);
  EXPECT_EQ(GetCursor(), hand);
  // The hand is still set from the check above, so this message has to replace it.
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(userInterface.site), overClient);
  EXPECT_NE(GetCursor(), hand);
}

// The control that had the focus is gone and its handle now names another program's window: the
// window gives the focus to its own action button, not to that window.
TEST_F(WindowState, ActivationRestoresTheFocusOnlyToItsOwnControls) {
  test::openMainWindow(96);
  HWND stranger = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50,
                                  nullptr, nullptr, userInterface.instance, nullptr);
  ASSERT_NE(stranger, nullptr);
  // The site button is a child of the window and gets the focus back. The other window exists but
  // fails IsChild, so the action button is chosen.
  for (HWND last : {userInterface.site, stranger}) {
    SetFocus(userInterface.action);
    userInterface.lastFocus = last;
    SendMessageW(userInterface.window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), last == stranger ? userInterface.action : userInterface.site);
  }
  DestroyWindow(stranger);
}

TEST_F(WindowState, StrayCompletionMessageChangesNothing) {
  test::openMainWindow(96);
  // No install has run, so there is no result for finishInstall to take, and the start view must
  // stay as it was.
  EXPECT_EQ(SendMessageW(userInterface.window, completionMessage, 0, 0), 0);
  EXPECT_EQ(test::currentView(), (test::windowView{L"准备安装", L"点击「安装」开始安装或覆盖升级。",
                                                   L"安装", L"安装", true}));
  EXPECT_FALSE(userInterface.done);
}
}  // namespace
}  // namespace pel
