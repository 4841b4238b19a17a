// A caption as the window must paint it: what DrawTextW makes of the same text, font and colours
// in a memory bitmap, compared pixel for pixel with what was painted.
#pragma once

#include <windows.h>

#include <string>

#include "app/test/window_test_support.h"

namespace pel::test {

// The pixels inside `area` of `painted` that differ from `text` drawn as the window draws its
// captions (one line, centred both ways in `box`, no prefix characters, transparent background)
// in `font` and `colour`, over a bitmap of the same size filled with `background`. Fails the
// test when that drawing leaves `area` without a pixel of text, which would prove nothing.
int captionDifference(const memoryCanvas& painted, const RECT& box, const RECT& area,
                      const std::wstring& text, HFONT font, COLORREF colour, COLORREF background);

// The screen's pixels under `window`'s client rectangle `part`, as a bitmap of its size.
void copyFromScreen(HWND window, const RECT& part, const memoryCanvas& into);

}  // namespace pel::test
