#include "app/launch_guide.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>

#include "app/accessibility.h"
#include "app/com_apartment.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "assets/resource_ids.h"
#include "base/handles.h"
#include "base/system_library.h"

namespace pel {

using Microsoft::WRL::ComPtr;

namespace {

// COM for the decoder, for as long as one decode runs on this thread. The imaging component
// comes with the factory that COM creates: a window that never shows the picture loads neither
// it nor ole32.
class comSession {
 public:
  comSession()
      : createInstance_(procedureOf<decltype(CoCreateInstance)>(ole32(), "CoCreateInstance")) {}

  template <class I>
  HRESULT create(REFCLSID type, ComPtr<I>& object) const {
    if (createInstance_ == nullptr) return E_FAIL;
    return createInstance_(type, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object));
  }

 private:
  const comApartment apartment_{COINIT_APARTMENTTHREADED};
  decltype(CoCreateInstance)* createInstance_;
};

std::string_view compiledGuide() {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(PEL_RESOURCE_GUIDE), RT_RCDATA);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const char*>(data), SizeofResource(module, found)};
}

constexpr int32_t captionBand = 28;
constexpr int32_t previewMargin = 15;
constexpr int32_t previewWidthCap = 1050;

}  // namespace

namespace {

guideImage decodeWith(IWICImagingFactory& factory, std::string_view jpeg) {
  ComPtr<IWICStream> stream;
  if (FAILED(factory.CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(jpeg.data())),
                                          static_cast<DWORD>(jpeg.size())))) {
    return {};
  }
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory.CreateDecoderFromStream(stream.Get(), &GUID_ContainerFormatJpeg,
                                             WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory.CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR,
                                   WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom))) {
    return {};
  }
  UINT width = 0, height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 ||
      height > 16384) {
    return {};
  }
  // Decoded as packed BGR and spread out afterwards: the padding byte of a 32-bit format is
  // not guaranteed to be zero.
  const UINT stride = width * 3;
  std::vector<uint8_t> bgr(static_cast<size_t>(stride) * height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(bgr.size()), bgr.data()))) {
    return {};
  }
  guideImage image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    image.pixels[i * 4] = bgr[i * 3];
    image.pixels[i * 4 + 1] = bgr[i * 3 + 1];
    image.pixels[i * 4 + 2] = bgr[i * 3 + 2];
  }
  return image;
}

}  // namespace

guideImage decodeGuide(std::string_view jpeg) {
  const comSession com;
  // Declared after the session, so that it is released before COM is left; every object of the
  // decode is released inside decodeWith.
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(com.create(CLSID_WICImagingFactory, factory))) return {};
  return decodeWith(*factory.Get(), jpeg);
}

guideImage loadGuide() {
  std::string_view jpeg = compiledGuide();
  if (jpeg.empty()) return {};
  return decodeGuide(jpeg);
}

void draw(const guideImage& image, HDC dc, const rect& r) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = image.width;
  header.biHeight = -image.height;  // rows stored top-down
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, image.width,
                image.height, image.pixels.data(), reinterpret_cast<const BITMAPINFO*>(&header),
                DIB_RGB_COLORS, SRCCOPY);
}

std::optional<rect> fitted(int32_t width, int32_t height, const rect& r) {
  const int32_t aw = r.right - r.left;
  const int32_t ah = r.bottom - r.top;
  if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0) return std::nullopt;
  const int32_t w = std::min(width * ah / height, aw);
  const int32_t h = height * w / width;
  const int32_t x = r.left + (aw - w) / 2;
  const int32_t y = r.top + (ah - h) / 2;
  return rect{x, y, x + w, y + h};
}

void drawFitted(const guideImage& image, HDC dc, const rect& r) {
  if (image.pixels.empty()) return;
  if (std::optional<rect> target = fitted(image.width, image.height, r)) {
    draw(image, dc, *target);
  }
}

void paintGuideButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT band = item.rcItem;
  band.top = item.rcItem.bottom - scaled(captionBand);
  FillRect(dc, &item.rcItem, userInterface.footerBrush.get());
  drawFitted(userInterface.guide, dc,
             {item.rcItem.left, item.rcItem.top, item.rcItem.right, band.top});
  {
    selectedObject selectedFont(dc, userInterface.fonts.normal.get());
    SetTextColor(dc, userInterface.colours.link);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text::guideButtonLarge, -1, &band,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
    // Around the caption only, not the picture.
    InflateRect(&band, -scaled(3), -scaled(3));
    DrawFocusRect(dc, &band);
  }
}

std::optional<rect> guideWindowPlacement(const rect& area, int32_t frameWidth, int32_t frameHeight,
                                         int32_t margin, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const int32_t areaWidth = area.right - area.left;
  const int32_t areaHeight = area.bottom - area.top;
  // The picture's own pixels count as units for the cap; the other two terms keep the window
  // and one more margin on every side inside the work area.
  const int32_t w =
      std::min({scaled(std::min(width, previewWidthCap)), areaWidth - frameWidth - 4 * margin,
                (areaHeight - frameHeight - 4 * margin) * width / height});
  if (w <= 0) return std::nullopt;
  const int32_t h = height * w / width;
  return centredIn(area, frameWidth + 2 * margin + w, frameHeight + 2 * margin + h);
}

void openGuide() {
  const guideImage& image = userInterface.guide;
  if (userInterface.preview != nullptr || image.pixels.empty()) return;
  RECT thickness{0, 0, 0, 0};
  AdjustWindowRectEx(&thickness, WS_OVERLAPPEDWINDOW, FALSE, 0);
  std::optional<rect> placement = guideWindowPlacement(
      workArea(), thickness.right - thickness.left, thickness.bottom - thickness.top,
      scaled(previewMargin), image.width, image.height);
  if (!placement) return;
  userInterface.preview = CreateWindowExW(
      0, guideClassName, text::guideWindowTitle, WS_OVERLAPPEDWINDOW, placement->left,
      placement->top, placement->right - placement->left, placement->bottom - placement->top,
      userInterface.window, nullptr, userInterface.instance, nullptr);
  if (userInterface.preview == nullptr) return;
  EnableWindow(userInterface.window, FALSE);
  ShowWindow(userInterface.preview, SW_SHOWNORMAL);
  SetFocus(userInterface.preview);
}

namespace {

// The owner is enabled before its owned window goes: destroying the active window activates the
// next window that can take it, and a disabled owner cannot, so another program's window would
// come to the front, and SetActiveWindow afterwards cannot take the foreground back from it.
void closeGuide(HWND window) {
  EnableWindow(userInterface.window, TRUE);
  DestroyWindow(window);
}

}  // namespace

LRESULT CALLBACK guideWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:  // the close box, Alt+F4 and the system menu come here too
      closeGuide(window);
      return 0;
    case WM_DESTROY:
      // Also when the window goes some other way, such as with its owner.
      clearAnnotationsOf(window);
      userInterface.preview = nullptr;
      EnableWindow(userInterface.window, TRUE);
      SetActiveWindow(userInterface.window);
      SetFocus(userInterface.guideButton);
      return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT client{};
      GetClientRect(window, &client);
      FillRect(dc, &client, userInterface.footerBrush.get());
      const int32_t m = scaled(previewMargin);
      drawFitted(userInterface.guide, dc,
                 {client.left + m, client.top + m, client.right - m, client.bottom - m});
      return 1;
    }
    case WM_GETOBJECT:
      if (asksForOwnObject(lParam)) annotatePictureWindow(window);
      break;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        closeGuide(window);
        return 0;
      }
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace pel
