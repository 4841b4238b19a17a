#include "app/held_keys.h"

#include "app/user_interface.h"

namespace pel {

namespace {

// The bit of userInterface.keysDown that stands for the key; 0 for any other key.
unsigned heldKeyBit(WPARAM key) {
  return key == VK_RETURN ? 1u : key == VK_SPACE ? 2u : 0u;
}

bool repeated(const MSG& message) {
  return (message.lParam & (LPARAM{1} << 30)) != 0;
}

LRESULT CALLBACK dropRepeats(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0) {
    const MSG& message = *reinterpret_cast<const MSG*>(lParam);
    if (message.message == WM_KEYDOWN && heldKeyBit(message.wParam) != 0 && repeated(message)) {
      return TRUE;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool heldKeyDropped(const MSG& message) {
  const unsigned bit =
      message.message == WM_KEYDOWN || message.message == WM_KEYUP ? heldKeyBit(message.wParam) : 0;
  if (bit == 0) return false;
  if (message.message == WM_KEYDOWN) {
    if (repeated(message)) return true;
    userInterface.keysDown |= bit;
    return false;
  }
  // A release acts (Space clicks the button it pushed) only after a press in this view.
  const bool pressedInThisView = (userInterface.keysDown & bit) != 0;
  userInterface.keysDown &= ~bit;
  return !pressedInThisView;
}

void keysMustBeReleased() {
  userInterface.keysDown = 0;
  // A button pushed with Space holds the mouse capture until the release; losing it lets the
  // button go unclicked.
  HWND captured = GetCapture();
  if (captured != nullptr && IsChild(userInterface.window, captured)) ReleaseCapture();
}

heldKeysFilteredInModalLoops::heldKeysFilteredInModalLoops()
    : hook_(SetWindowsHookExW(WH_MSGFILTER, dropRepeats, nullptr, GetCurrentThreadId())) {}

heldKeysFilteredInModalLoops::~heldKeysFilteredInModalLoops() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
}

}  // namespace pel
