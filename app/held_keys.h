// A held key acts once. The keyboard repeats a held key as further WM_KEYDOWNs with bit 30 of
// lParam set: the dialog manager turns each repeat of Enter into IDOK, and a button takes each
// repeat of Space as a new press, so a held key would install, then close the completion view
// before it is read, or dismiss the failure's message box and retry.
#pragma once

#include <windows.h>

namespace pel {

// True when the message must reach no window: a repeated WM_KEYDOWN of Enter or Space, whatever
// has the focus, or the release of one that was pressed before the view last changed. For the
// window thread's message loop, before any other handling.
bool heldKeyDropped(const MSG& message);
// The view changed (installing, failed, completed): an Enter or Space held across the change
// acts only once it has been released and pressed again. A button that Space had pushed lets go
// without a click.
void keysMustBeReleased();

// While it lives, the modal loops of the window thread (a message box's) drop repeated Enter and
// Space too: a WH_MSGFILTER hook on the thread, which those loops call for every message.
class heldKeysFilteredInModalLoops {
 public:
  heldKeysFilteredInModalLoops();
  ~heldKeysFilteredInModalLoops();
  heldKeysFilteredInModalLoops(const heldKeysFilteredInModalLoops&) = delete;
  heldKeysFilteredInModalLoops& operator=(const heldKeysFilteredInModalLoops&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace pel
