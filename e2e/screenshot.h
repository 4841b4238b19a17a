// Screenshots for the end-to-end tests: what the screen shows inside a rectangle, saved as PNG.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "base/error.h"

namespace pel::e2e {

// The smallest rectangle in screen coordinates that holds the outer rectangles of all windows.
RECT boundsOf(std::initializer_list<HWND> windows);

// Copies `area` of the screen, as the user sees it with every window on top of it, into a PNG
// file at `path` (replaced when it exists).
[[nodiscard]] error saveScreenshot(const RECT& area, const std::wstring& path);

// Saves what `window` paints in its client area, with each child control painted on top where it
// sits, as a PNG file at `path`: the window is asked to paint into a memory bitmap (WM_ERASEBKGND
// and WM_PRINT), so that a window larger than the screen is pictured whole.
[[nodiscard]] error saveWindowPainting(HWND window, const std::wstring& path);

}  // namespace pel::e2e
