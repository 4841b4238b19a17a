// Telling a screen reader that a line of the window changed.
#pragma once

#include <windows.h>

namespace pel {

// After a control's text changed or a notice appeared: marks it a live region (once assistive
// technology has asked for the window) and raises EVENT_OBJECT_LIVEREGIONCHANGED for its own
// object, which Narrator and NVDA read out; SetWindowTextW alone raises nothing they speak.
// Nothing for a control that does not exist.
void announceChange(HWND control);

}  // namespace pel
