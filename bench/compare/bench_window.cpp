// The least window program that shows what the installer's first view shows: one class, one
// window of the installer's size and style, the page and footer with the brand square, and the
// title, summary, status and both button captions in the installer's three fonts, made and drawn
// with the calls the installer makes (CreateFontW, DrawTextW). What it leaves out are the child
// controls and the installer's own start. Its start-up under Wine is the floor that
// pelmora-setup.exe's start-up is measured against, so that the difference is our program's own
// cost and not the first use of the CJK font, which any window with these texts pays.
#include <windows.h>

#include "app/texts.h"
#include "app/window_constants.h"

namespace {

using namespace pel;

struct fonts {
  HFONT title, normal, strong;
} fonts;

// As the installer makes its fonts, at 96 DPI; the bench's display has no other.
HFONT font(int size, int weight) {
  return CreateFontW(-size, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei UI");
}

void fill(HDC dc, RECT box, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

// The installer's static texts draw with DT_WORDBREAK from the left, its buttons centred on one
// line.
void text(HDC dc, const wchar_t* words, HFONT font, COLORREF colour, RECT box, UINT format) {
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, words, -1, &box, format);
  SelectObject(dc, old);
}

// Background and brand square when the background is erased, as the installer paints them.
void paintBackground(HDC dc) {
  fill(dc, {0, 0, clientWidth, startHeight}, colour::page);
  fill(dc, {0, startHeight - footerHeight, clientWidth, startHeight}, colour::footer);
  fill(dc, {28, 34, 80, 86}, colour::brand);
}

// The texts after it, as the installer's controls draw them after its background.
void paintTexts(HDC dc) {
  constexpr UINT left = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK;
  constexpr UINT button = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  text(dc, text::title, fonts.title, colour::heading, {100, 30, 436, 70}, left);
  text(dc, text::summary, fonts.normal, colour::muted, {100, 76, 436, 101}, left);
  text(dc, text::readyStatus, fonts.strong, colour::heading, {28, 134, 440, 158}, left);
  text(dc, text::siteButton, fonts.normal, colour::link, {28, 232, 118, 270}, button);
  text(dc, text::readyAction, fonts.strong, colour::white, {306, 232, 440, 270}, button);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      paintBackground(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      paintTexts(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"Tovane.Pelmora.BenchWindow";
  if (!RegisterClassW(&windowClass)) return 1;
  RECT frame = {0, 0, clientWidth, startHeight};
  AdjustWindowRect(&frame, WS_CAPTION | WS_SYSMENU, FALSE);
  HWND window =
      CreateWindowExW(0, windowClass.lpszClassName, text::windowTitle, WS_CAPTION | WS_SYSMENU,
                      CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  // Made before the window shows, as the installer's layout makes them.
  fonts = {font(29, FW_BOLD), font(14, FW_NORMAL), font(15, FW_BOLD)};
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(fonts.title);
  DeleteObject(fonts.normal);
  DeleteObject(fonts.strong);
  return 0;
}
