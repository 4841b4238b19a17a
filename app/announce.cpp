#include "app/announce.h"

#include "app/accessibility.h"
#include "app/user_interface.h"

namespace pel {

void announceChange(HWND control) {
  if (control == nullptr) return;
  // The live setting first: the reader decides how to speak when the event arrives.
  annotateLiveRegion(control);
  userInterface.services.notifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT,
                                        CHILDID_SELF);
}

}  // namespace pel
