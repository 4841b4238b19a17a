// The fonts and child controls of the main window. Lengths are in 96-DPI units.
#pragma once

#include <windows.h>

#include <cstdint>

namespace pel {

// "Microsoft YaHei UI" at a character height of `size` units; null when creation fails.
HFONT font(int32_t size, int32_t weight);
// One child control of the main window with its font; null when creation fails. WS_CHILD and
// WS_VISIBLE are added to `style`.
HWND child(const wchar_t* className, const wchar_t* text, DWORD_PTR style, UINT_PTR id, int32_t x,
           int32_t y, int32_t width, int32_t height, HFONT font);
// Creates the three fonts and the six controls of the start view. Needs the main window.
void layout();

}  // namespace pel
