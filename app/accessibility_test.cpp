// What assistive technology is told, read from the services record: the WinEvents raised and the
// annotations set and cleared, with the control each names, in order. Wine's oleacc keeps no
// annotations and no screen reader runs here, so the record stands for the platform's
// IAccPropServices and for NotifyWinEvent's listeners.
#include "app/accessibility.h"

#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/announce.h"
#include "app/launch_guide.h"
#include "app/start_survey.h"
#include "app/test/window_test_support.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "base/utf.h"

namespace pel {
namespace {

std::vector<std::string> calls;

// The control's field name, so that a failure reads as what the user would hear about.
std::string nameOf(HWND window) {
  const userInterfaceRecord& ui = userInterface;
  const std::pair<HWND, const char*> known[] = {{ui.window, "window"},
                                                {ui.status, "status"},
                                                {ui.detail, "detail"},
                                                {ui.warning, "warning"},
                                                {ui.guideButton, "picture button"},
                                                {ui.preview, "picture window"},
                                                {ui.action, "action"},
                                                {ui.site, "site"}};
  for (const auto& [handle, name] : known) {
    if (handle != nullptr && handle == window) return name;
  }
  return "other";
}

std::string propertyName(const GUID& property) {
  if (IsEqualGUID(property, PROPID_ACC_ROLE)) return "role";
  if (IsEqualGUID(property, PROPID_ACC_NAME)) return "name";
  if (IsEqualGUID(property, PROPID_ACC_DESCRIPTION)) return "description";
  if (IsEqualGUID(property, liveSettingProperty)) return "live";
  return "?";
}

void recordCalls() {
  calls.clear();
  windowServices& services = userInterface.services;
  services.notifyWinEvent = [](DWORD event, HWND window, LONG object, LONG child) {
    calls.push_back((event == EVENT_OBJECT_LIVEREGIONCHANGED ? "live region changed "
                                                             : "event " + std::to_string(event)) +
                    nameOf(window) + (object == OBJID_CLIENT ? " client" : " other object") +
                    (child == CHILDID_SELF ? "" : " child"));
  };
  services.annotate = [](const accessibleAnnotation& a) {
    std::string value = std::holds_alternative<LONG>(a.value)
                            ? std::to_string(std::get<LONG>(a.value))
                            : narrow(std::get<std::wstring>(a.value));
    calls.push_back("annotate " + nameOf(a.window) + " " + propertyName(a.property) + " " + value);
  };
  services.clearAnnotations = [](HWND window, std::span<const GUID> properties) {
    calls.push_back("clear " + nameOf(window) + " " + std::to_string(properties.size()));
  };
}

// The window as a screen reader first meets it: it asks for the window's object.
void askForTheWindow() {
  SendMessageW(userInterface.window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
}

struct outcome {
  bool fail = false;
  bool warning = false;
};

// Presses 安装 and lets the install end as asked; the record is cleared first.
void installWith(outcome o) {
  static outcome wanted;
  wanted = o;
  userInterface.services.install = [](const installOptions&) {
    installResult result;
    if (wanted.fail) result.err = newError("磁盘已满");
    result.scriptPermissionOff = wanted.warning;
    return result;
  };
  calls.clear();
  test::messageBoxWatcher watcher;
  if (o.fail) watcher.start();
  SendMessageW(userInterface.window, WM_COMMAND, actionId, 0);
  ASSERT_TRUE(test::pumpUntil([] { return !userInterface.busy; }));
  watcher.join();
}

using Accessibility = test::windowStateTest;

TEST_F(Accessibility, NothingIsAnnotatedUntilTheWindowIsAskedForAndThenOnce) {
  recordCalls();
  test::openMainWindow(96);
  EXPECT_EQ(calls, std::vector<std::string>{});
  // oleacc asking for the class-name index is no reader asking for the window.
  SendMessageW(userInterface.window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_QUERYCLASSNAMEIDX));
  EXPECT_EQ(calls, std::vector<std::string>{});
  askForTheWindow();
  askForTheWindow();
  EXPECT_EQ(calls, (std::vector<std::string>{"annotate window role 18", "annotate status live 1",
                                             "annotate detail live 1"}));
  DestroyWindow(userInterface.window);
  EXPECT_EQ(calls, (std::vector<std::string>{"annotate window role 18", "annotate status live 1",
                                             "annotate detail live 1", "clear window 4",
                                             "clear status 4", "clear detail 4"}));
}

TEST_F(Accessibility, EveryChangeOfALineIsAnnouncedInOrder) {
  using lines = std::vector<std::string>;
  const struct {
    const char* name;
    bool asked;
    outcome result;
    lines expected;
  } cases[] = {
      {"success with the notice, a reader attached",
       true,
       {false, true},
       {"annotate status live 1", "live region changed status client", "annotate detail live 1",
        "live region changed detail client", "annotate status live 2",
        "live region changed status client", "annotate detail live 1",
        "live region changed detail client", "annotate warning live 1",
        "live region changed warning client", "annotate picture button name 点击放大启动图"}},
      {"success without the notice, no reader has asked: the events alone",
       false,
       {false, false},
       {"live region changed status client", "live region changed detail client",
        "live region changed status client", "live region changed detail client"}},
      {"failure, a reader attached",
       true,
       {true, false},
       {"annotate status live 1", "live region changed status client", "annotate detail live 1",
        "live region changed detail client", "annotate status live 2",
        "live region changed status client", "annotate detail live 1",
        "live region changed detail client"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recordCalls();
    test::openMainWindow(96);
    if (c.asked) askForTheWindow();
    ASSERT_NO_FATAL_FAILURE(installWith(c.result));
    EXPECT_EQ(calls, c.expected);
    resetBetweenCases();
  }
}

TEST_F(Accessibility, AReaderAttachedAfterTheInstallFindsTheCompletionViewAnnotated) {
  recordCalls();
  test::openMainWindow(96);
  ASSERT_NO_FATAL_FAILURE(installWith({false, true}));
  calls.clear();
  askForTheWindow();
  EXPECT_EQ(calls, (std::vector<std::string>{"annotate window role 18", "annotate status live 2",
                                             "annotate detail live 1", "annotate warning live 1",
                                             "annotate picture button name 点击放大启动图"}));
  calls.clear();
  DestroyWindow(userInterface.window);
  EXPECT_EQ(calls, (std::vector<std::string>{"clear window 4", "clear status 4", "clear detail 4",
                                             "clear warning 4", "clear picture button 4"}));
}

TEST_F(Accessibility, ThePictureWindowTellsHowItCloses) {
  recordCalls();
  test::openMainWindow(96);
  askForTheWindow();
  ASSERT_NO_FATAL_FAILURE(installWith({}));
  ASSERT_NE(userInterface.guideButton, nullptr);
  EXPECT_EQ(test::windowText(userInterface.guideButton), text::guideButtonLarge);
  SendMessageW(userInterface.window, WM_COMMAND, guideButtonId, 0);
  HWND picture = userInterface.preview;
  ASSERT_NE(picture, nullptr);
  calls.clear();
  SendMessageW(picture, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  SendMessageW(picture, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  EXPECT_EQ(calls, std::vector<std::string>{"annotate picture window description 按 Esc 关闭"});
  calls.clear();
  SendMessageW(picture, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindow(picture));
  EXPECT_EQ(calls, std::vector<std::string>{"clear picture window 4"});
  EXPECT_EQ(GetFocus(), userInterface.guideButton);
}

// A reader that first meets the picture window: the main window, asked for afterwards, is
// annotated once and in full, the picture button's name included.
TEST_F(Accessibility, AReaderThatAsksThePictureWindowFirstFindsTheMainWindowAnnotatedOnce) {
  recordCalls();
  test::openMainWindow(96);
  ASSERT_NO_FATAL_FAILURE(installWith({}));
  SendMessageW(userInterface.window, WM_COMMAND, guideButtonId, 0);
  HWND picture = userInterface.preview;
  ASSERT_NE(picture, nullptr);
  calls.clear();
  SendMessageW(picture, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_QUERYCLASSNAMEIDX));
  EXPECT_EQ(calls, std::vector<std::string>{}) << "oleacc's own question loads nothing";
  SendMessageW(picture, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
  askForTheWindow();
  askForTheWindow();
  EXPECT_EQ(calls, (std::vector<std::string>{"annotate picture window description 按 Esc 关闭",
                                             "annotate window role 18", "annotate status live 2",
                                             "annotate detail live 1",
                                             "annotate picture button name 点击放大启动图"}));
}

// The line that the survey sets on the start view is a change like any other.
TEST_F(Accessibility, TheSurveysLineIsAnnounced) {
  recordCalls();
  test::openMainWindow(96);
  askForTheWindow();
  userInterface.services.survey = [](const installOptions&) {
    return surveyFindings{installedCopies::olderVersion, "4.0.0", hostComplaint::none};
  };
  calls.clear();
  startSurvey();
  waitForSurvey();
  // Posted before the thread ended: handled by the next pumping.
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_NE(test::windowText(userInterface.detail), text::readyDetail);
  EXPECT_EQ(calls, (std::vector<std::string>{"annotate detail live 1",
                                             "live region changed detail client"}));
}

TEST_F(Accessibility, AnnouncingNothingRaisesNothing) {
  recordCalls();
  announceChange(nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{});
}

}  // namespace
}  // namespace pel
