// One install with the real pelmora-setup.exe, as a user makes it, left in place for a script to
// look at (e2e/panel_signature_test.sh checks the installed panel's signature):
//
//   e2e_install <pelmora-setup.exe> <roaming profile folder> [<screenshot.png>]
//
// starts the installer with `AppData` pointing at the folder, presses 安装, waits for 安装完成 and
// presses 完成. It prints the window's texts as the user saw them, one line each in UTF-8
// ("title:", "note:" with the completion note's lines joined by " / "), and, given a file, saves
// the completion view there as a PNG. When the install fails, the message box's text goes to
// standard error and the file gets a screenshot of the window with the message box. The host's
// debug-mode keys that the installer writes in this prefix's registry are put back as they were.
// Exit status 0 when the install succeeded and the program ended with 0; 1 otherwise, with what
// went wrong on standard error; 2 for a usage error.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "e2e/installer_process.h"
#include "e2e/screenshot.h"
#include "e2e/setup_window.h"
#include "e2e/test_profile.h"
#include "e2e/window_driver.h"

namespace pel::e2e {
namespace {

using namespace std::chrono_literals;

int fail(const std::string& what) {
  std::fprintf(stderr, "e2e_install: %s\n", what.c_str());
  return 1;
}

// The status line's text; empty when no text control shows a status.
std::wstring statusOf(HWND window) {
  HWND status = childShowing(window, L"Static", statusTexts);
  return status == nullptr ? std::wstring() : windowText(status);
}

// The text of the line that begins with `prefix`; the title and the completion note end with
// what the build took from the panel's manifest.
std::wstring lineStartingWith(HWND window, std::wstring_view prefix) {
  HWND line = childStartingWith(window, L"Static", prefix);
  return line == nullptr ? std::wstring() : windowText(line);
}

void printLine(const std::string& name, std::wstring text) {
  for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n"))
    text.replace(at, 2, L" / ");
  const std::string line = name + ": " + narrow(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

int install(const std::wstring& setup, const std::wstring& appData,
            const std::wstring& screenshot) {
  result<childProcess> started = startProcess(setup, L"", environmentWithAppData(appData));
  if (!started.ok()) return fail("cannot start " + narrow(setup) + ": " + started.err().message());
  const childProcess process = std::move(started).value();
  HWND window = waitForTopWindow(process.id(), mainClass, 60s);
  if (window == nullptr) return fail("the installer window did not appear");
  if (!waitUntil([&] { return statusOf(window) == readyStatus; }, 10s))
    return fail("the window is not ready: " + narrow(statusOf(window)));

  pressButton(GetDlgItem(window, actionId));
  waitUntil(
      [&] {
        const std::wstring status = statusOf(window);
        return status == succeededStatus || status == failedStatus;
      },
      120s);
  const std::wstring status = statusOf(window);
  if (status != succeededStatus) {
    waitUntil([&] { return !messageBoxesOf(window).empty(); }, 10s);
    const std::vector<HWND> boxes = messageBoxesOf(window);
    const std::wstring shown = boxes.empty() ? L"" : readMessageBox(boxes.front()).text;
    if (!screenshot.empty() && !boxes.empty()) {
      // The box is drawn a moment after it appears.
      Sleep(300);
      if (error err = saveScreenshot(boundsOf({window, boxes.front()}), screenshot))
        std::fprintf(stderr, "e2e_install: no screenshot: %s\n", err.message().c_str());
    }
    return fail("the install did not succeed: " + narrow(status) + " " + narrow(shown));
  }
  // The button is enabled last, once the completion view is built.
  if (!waitUntil([&] { return IsWindowEnabled(GetDlgItem(window, actionId)) != FALSE; }, 10s))
    return fail("完成 was not enabled");
  printLine("title", lineStartingWith(window, L"Pelmora "));
  printLine("note", lineStartingWith(window, L"请重启 AE"));
  if (!screenshot.empty()) {
    // The window has grown and moved: let it paint its new layout first.
    UpdateWindow(window);
    Sleep(500);
    if (error err = saveScreenshot(boundsOf({window}), screenshot))
      return fail("the screenshot failed: " + err.message());
  }
  pressButton(GetDlgItem(window, actionId));
  const std::optional<DWORD> exit = process.waitForExit(30s);
  if (!exit) return fail("the program did not end after 完成");
  if (*exit != 0) return fail("the program ended with status " + std::to_string(*exit));
  return 0;
}

}  // namespace
}  // namespace pel::e2e

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: e2e_install <pelmora-setup.exe> <roaming profile folder> "
                 "[<screenshot.png>]\n");
    return 2;
  }
  const pel::e2e::csxsKeys keysBefore = pel::e2e::csxsKeys::record();
  // Framed in the screenshot as on Windows, and closed without Wine's wait for a window manager
  // that the test display does not have.
  const std::wstring_view setup = argv[1];
  const pel::e2e::wineDrawnFrames frames{pel::narrow(setup.substr(setup.find_last_of(L"\\/") + 1))};
  const int status = pel::e2e::install(argv[1], argv[2], argc == 4 ? argv[3] : L"");
  keysBefore.restore();
  return status;
}
