#include "app/window_proc.h"

#include <shellapi.h>

#include "app/com_apartment.h"
#include "app/install_flow.h"
#include "app/launch_guide.h"
#include "app/painting.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "base/system_library.h"

namespace pel {

namespace {

// shell32 serves only this button, so it is loaded when the button is pressed rather than
// imported: an imported shell32 and everything it imports would be loaded before the window
// shows, on every run. Once loaded it stays for the rest of the process: ShellExecuteW may leave
// work running in shell32 or in the extensions it brings in after it returns.
void openSite(HWND window) {
  static const HMODULE shell32 = loadSystemLibraryForProcess(L"shell32.dll");
  auto shellExecute = procedureOf<decltype(ShellExecuteW)>(shell32, "ShellExecuteW");
  if (shellExecute == nullptr) return;
  // The handler of the address may be reached through COM, which ShellExecuteW expects the
  // calling thread to have initialised, apartment-threaded and without OLE1 DDE.
  const comApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  shellExecute(window, nullptr, siteAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

// Keeps no state of its own: busy, done and the controls are read from userInterface as each
// message arrives.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      // An install always runs to its end with the window alive.
      if (userInterface.busy) return 0;
      break;
    case WM_QUERYENDSESSION:
      // A logoff or shutdown would kill the worker halfway: it waits until the install ends.
      if (userInterface.busy) return FALSE;
      break;
    case WM_ENDSESSION:
      endSession(wParam != FALSE);
      return 0;
    case WM_ERASEBKGND:
      paintBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_SETCURSOR:
      if (wParam != 0 && reinterpret_cast<HWND>(wParam) == userInterface.guideButton) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_DRAWITEM:
      paintButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case actionId:
          startInstall();
          return 0;
        case IDCANCEL:
          if (!userInterface.busy) DestroyWindow(window);
          return 0;
        case siteId:
          openSite(window);
          return 0;
        case guideButtonId:
          openGuide();
          return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<LRESULT>(
          staticColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case completionMessage:
      finishInstall();
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace pel
