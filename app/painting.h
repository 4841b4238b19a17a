// Everything the main window draws itself: the page with its footer band and brand mark, the
// owner-drawn buttons and the colours of the text controls. Each function works on the device
// context it is given and the current state of `userInterface`, so it can draw into a memory
// bitmap as well as onto the screen.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pel {

// A rounded rectangle filled with `colour` and no outline; lengths in device pixels.
void rounded(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t corner,
             COLORREF colour);
// The page, the footer band and its separator, a box behind each notice, and the brand mark.
void paintBackground(HDC dc);
// The action and site buttons; the launch-picture button is handed on to paintGuideButton.
void paintButton(const DRAWITEMSTRUCT& item);
// WM_CTLCOLORSTATIC: sets the text colour of `control` on `dc` and returns its background brush.
HBRUSH staticColours(HDC dc, HWND control);

}  // namespace pel
