/*
 * Finds, reads and operates windows of another process through window handles and messages.
 * Top-level windows are found by process and class, their children by class and then by shown
 * text. Texts are read with a time limit, while clicks and keys are posted without waiting for
 * their effect, so a caller has to poll for the result, for instance with waitUntil.
 */
#include "e2e/window_driver.h"

#include <algorithm>
#include <cwchar>
#include <thread>

namespace pel::e2e {

// The condition is tested before the clock, so even a limit of zero checks it once. A slow check
// or the last pause can overrun the limit.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::wstring windowText(HWND window) {
  // WM_GETTEXT is marshalled across processes, unlike most messages with a pointer in them.
  // A time limit, so that a hung program fails the test instead of stopping it.
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    return {};
  }
  // The reported length leaves out the terminator, but WM_GETTEXT counts it in the buffer size: a
  // text of 2 characters needs 3.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return {};
  }
  // The text may change between the two messages; the smaller count drops the terminator and
  // unused space.
  text.resize(std::min<size_t>(copied, length));
  return text;
}

std::wstring className(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::vector<HWND> topWindows(DWORD processId, const wchar_t* wanted) {
  struct search {
    DWORD processId;
    const wchar_t* wanted;
    std::vector<HWND> found;
  } s{processId, wanted, {}};
  // A lambda used as a system callback cannot capture, so the search travels through the LPARAM.
  // EnumWindows returns only after the last callback, so the local outlives its use.
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* s = reinterpret_cast<search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->processId && IsWindowVisible(window) && className(window) == s->wanted) {
          s->found.push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND waitForTopWindow(DWORD processId, const wchar_t* wanted, std::chrono::milliseconds limit) {
  HWND found = nullptr;
  waitUntil(
      [&] {
        const std::vector<HWND> windows = topWindows(processId, wanted);
        // Set anew on each poll, so after a timeout it is null.
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
      },
      limit);
  return found;
}

std::vector<HWND> messageBoxesOf(HWND owner) {
  DWORD processId = 0;
  GetWindowThreadProcessId(owner, &processId);
  std::vector<HWND> boxes;
  for (HWND box : topWindows(processId, L"#32770")) {
    // Other dialogs share this class, and boxes of other windows in the process do too; the owner
    // tells them apart.
    if (GetWindow(box, GW_OWNER) == owner) boxes.push_back(box);
  }
  return boxes;
}

std::vector<HWND> childrenOfClass(HWND parent, const wchar_t* wanted) {
  std::vector<HWND> found;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // Window class names ignore case in Windows, so "BUTTON" has to find "Button".
    if (_wcsicmp(className(child).c_str(), wanted) == 0) found.push_back(child);
  }
  return found;
}

messageBoxContent readMessageBox(HWND box) {
  // The system's message box puts its text into a static control with identifier 0xFFFF.
  HWND text = GetDlgItem(box, 0xFFFF);
  return {windowText(box), text != nullptr ? windowText(text) : std::wstring()};
}

void pressButton(HWND button) {
  // Posted, not sent: the click may open a modal message box, which would keep a sent message
  // from returning until the box is closed.
  PostMessageW(button, BM_CLICK, 0, 0);
}

void pressKey(HWND window, WORD key) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // The low word is the repeat count and bits 16 to 23 hold the scan code. Key up also sets bits
  // 30 and 31, for a key that was down and is being released. Enter, scan code 0x1C, gives
  // 0x001C0001 and then 0xC01C0001.
  PostMessageW(window, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
  PostMessageW(window, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3LL << 30));
}

HWND focusOfThread(HWND window) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is filled in first.
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

HWND childShowing(HWND parent, const wchar_t* className, std::span<const wchar_t* const> texts) {
  // The order of the children decides, not that of the texts. Each child is read once, so all
  // comparisons see the same text.
  for (HWND child : childrenOfClass(parent, className)) {
    const std::wstring shown = windowText(child);
    for (const wchar_t* text : texts)
      if (shown == text) return child;
  }
  return nullptr;
}

HWND childStartingWith(HWND parent, const wchar_t* className, std::wstring_view prefix) {
  for (HWND child : childrenOfClass(parent, className))
    if (windowText(child).starts_with(prefix)) return child;
  return nullptr;
}

}  // namespace pel::e2e
