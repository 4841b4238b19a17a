// The launch picture: decoding the compiled-in JPEG, drawing it fitted into a rectangle, the
// large launch-picture button and the enlarged picture in its own window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/guide_image.h"
#include "app/window_frame.h"

namespace pel {

// Decodes JPEG bytes into the picture's pixel layout; the empty picture when decoding fails.
guideImage decodeGuide(std::string_view jpeg);
// The compiled-in picture, decoded; the empty picture when it is missing or does not decode.
guideImage loadGuide();

// Stretches the whole picture into r. Needs a non-empty picture.
void draw(const guideImage& image, HDC dc, const rect& r);
// Where a width x height picture lands when fitted into r with its aspect ratio kept and
// centred; nothing for an empty picture or an empty r.
std::optional<rect> fitted(int32_t width, int32_t height, const rect& r);
// Draws the picture fitted into r; draws nothing for an empty picture or an empty r.
void drawFitted(const guideImage& image, HDC dc, const rect& r);

// The owner-drawn large launch-picture button (control 103).
void paintGuideButton(const DRAWITEMSTRUCT& item);

// The outer rectangle of the launch-picture window for a width x height picture on the given
// work area, with the frame's total thickness (fw, fh) and the margin m in pixels; nothing when
// the work area leaves no room for the picture.
std::optional<rect> guideWindowPlacement(const rect& area, int32_t frameWidth, int32_t frameHeight,
                                         int32_t margin, int32_t width, int32_t height);
// Opens the launch-picture window over the disabled main window; does nothing while one is open
// or when there is no picture.
void openGuide();
LRESULT CALLBACK guideWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pel
