// The main window's procedure: a dispatch table over the handlers of the window's parts.
#pragma once

#include <windows.h>

namespace pel {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pel
