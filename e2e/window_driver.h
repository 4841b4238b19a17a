// Looking at and pressing the windows of another process the way a user would see them: top
// windows by class, their child controls in creation order, texts, message boxes and focus.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pel::e2e {

// Checks `done` every few milliseconds until it holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// The visible top-level windows of the process with the class name, in Z order.
std::vector<HWND> topWindows(DWORD processId, const wchar_t* className);
// The first visible top-level window of the process with the class name, once it has appeared
// within `limit`; null otherwise.
HWND waitForTopWindow(DWORD processId, const wchar_t* className,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));
// The visible message boxes (dialog class "#32770") that `owner` owns.
std::vector<HWND> messageBoxesOf(HWND owner);

std::wstring windowText(HWND window);
std::wstring className(HWND window);
// The direct children of `parent` with the class name (compared ignoring case), in the order in
// which they were created: each new child goes to the bottom of its siblings' Z order.
std::vector<HWND> childrenOfClass(HWND parent, const wchar_t* className);
// The first direct child of `parent` with the class name whose text is one of `texts`: a control
// that has no identifier, found by what it shows. Null when none shows any of them.
HWND childShowing(HWND parent, const wchar_t* className, std::span<const wchar_t* const> texts);
// The first direct child of `parent` with the class name whose text begins with `prefix`: for a
// line whose end a build fills in (the panel's version, its menu text). Null when none does.
HWND childStartingWith(HWND parent, const wchar_t* className, std::wstring_view prefix);

// What a message box shows: its caption and its text.
struct messageBoxContent {
  std::wstring caption;
  std::wstring text;
};
messageBoxContent readMessageBox(HWND box);

// Presses a button as a click would (BM_CLICK): a disabled button ignores it.
void pressButton(HWND button);
// A key press that the window's thread receives as from the keyboard (posted WM_KEYDOWN and
// WM_KEYUP).
void pressKey(HWND window, WORD key);

// The window that has the keyboard focus in the thread that owns `window`.
HWND focusOfThread(HWND window);

}  // namespace pel::e2e
