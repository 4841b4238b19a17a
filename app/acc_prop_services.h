// The platform's accessibility annotations (IAccPropServices, a COM object of oleacc): properties
// that a window's standard accessible proxy reports in place of its own. oleacc and ole32 are
// loaded at the first call, not imported: a run without assistive technology never asks for them.
#pragma once

#include <windows.h>

#include <span>

#include "app/window_services.h"

namespace pel {

// Sets the property on the window's own object (OBJID_CLIENT, CHILDID_SELF). Nothing happens when
// oleacc or COM cannot be reached or the service refuses: a window without it reads as before.
void annotateWithAccPropServices(const accessibleAnnotation& annotation);
// Takes the properties off the window's own object again; nothing happens when COM cannot be
// reached.
void clearWithAccPropServices(HWND window, std::span<const GUID> properties);

}  // namespace pel
