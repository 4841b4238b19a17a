#include "e2e/screenshot.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/handles.h"
#include "base/scope_guard.h"

namespace pel::e2e {

using Microsoft::WRL::ComPtr;

namespace {

error comFailure(const char* step, HRESULT hr) {
  char code[16];
  snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(hr));
  return errorf("%s：%s", step, code);
}

// The pixels that `draw` paints into a 32-bit top-down bitmap of `width` x `height`, selected into
// a memory DC compatible with `like` (none: the screen's), as BGRA with the alpha set opaque (GDI
// leaves it 0). A false from `draw` is a failure with the system's last error.
result<std::vector<uint8_t>> drawnPixels(HDC like, int width, int height,
                                         const std::function<bool(HDC memory)>& draw) {
  HDC memory = CreateCompatibleDC(like);
  if (memory == nullptr) return lastError();
  scopeGuard deleteMemory{[&] { DeleteDC(memory); }};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  uniqueGdiObject<HBITMAP> bitmap(
      CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return lastError();
  {
    selectedObject selected(memory, bitmap.get());
    if (!draw(memory)) return lastError();
  }
  GdiFlush();
  const auto* first = static_cast<const uint8_t*>(bits);
  std::vector<uint8_t> pixels(first, first + size_t(width) * height * 4);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  return pixels;
}

// Top-down 32-bit pixels of the screen inside `area`.
result<std::vector<uint8_t>> capture(const RECT& area) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return newError("GetDC(NULL) failed");
  scopeGuard releaseScreen{[&] { ReleaseDC(nullptr, screen); }};
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  return drawnPixels(screen, width, height, [&](HDC memory) {
    return BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
  });
}

error encodePng(const std::vector<uint8_t>& pixels, int width, int height,
                const std::wstring& path) {
  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory));
  if (FAILED(hr)) return comFailure("WIC", hr);
  ComPtr<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(&stream))) return comFailure("CreateStream", hr);
  if (FAILED(hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) {
    return comFailure("InitializeFromFilename", hr);
  }
  ComPtr<IWICBitmapEncoder> encoder;
  if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) {
    return comFailure("CreateEncoder", hr);
  }
  if (FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) {
    return comFailure("Initialize", hr);
  }
  ComPtr<IWICBitmapFrameEncode> frame;
  if (FAILED(hr = encoder->CreateNewFrame(&frame, nullptr))) {
    return comFailure("CreateNewFrame", hr);
  }
  if (FAILED(hr = frame->Initialize(nullptr))) return comFailure("frame Initialize", hr);
  if (FAILED(hr = frame->SetSize(width, height))) return comFailure("SetSize", hr);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return comFailure("SetPixelFormat", hr);
  if (format != GUID_WICPixelFormat32bppBGRA) {
    return newError("the PNG encoder does not take 32-bit BGRA pixels");
  }
  if (FAILED(hr = frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size()),
                                     const_cast<BYTE*>(pixels.data())))) {
    return comFailure("WritePixels", hr);
  }
  if (FAILED(hr = frame->Commit())) return comFailure("frame Commit", hr);
  if (FAILED(hr = encoder->Commit())) return comFailure("Commit", hr);
  return {};
}

// The imaging component is COM: the PNG is written inside an apartment of the calling thread.
error savePng(const std::vector<uint8_t>& pixels, int width, int height, const std::wstring& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  error err = encodePng(pixels, width, height, path);
  if (SUCCEEDED(com)) CoUninitialize();
  return err;
}

}  // namespace

RECT boundsOf(std::initializer_list<HWND> windows) {
  RECT bounds{};
  bool first = true;
  for (HWND window : windows) {
    RECT r{};
    if (window == nullptr || !GetWindowRect(window, &r)) continue;
    if (first) {
      bounds = r;
      first = false;
    } else {
      UnionRect(&bounds, &bounds, &r);
    }
  }
  return bounds;
}

error saveScreenshot(const RECT& area, const std::wstring& path) {
  // Only what lies on the screen can be copied.
  RECT visible{};
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!IntersectRect(&visible, &area, &screen)) return newError("the area is off the screen");
  result<std::vector<uint8_t>> pixels = capture(visible);
  if (!pixels.ok()) return std::move(pixels).err();
  return savePng(pixels.value(), visible.right - visible.left, visible.bottom - visible.top, path);
}

error saveWindowPainting(HWND window, const std::wstring& path) {
  RECT client{};
  if (!GetClientRect(window, &client)) return lastError();
  const int width = client.right;
  const int height = client.bottom;
  result<std::vector<uint8_t>> pixels = drawnPixels(nullptr, width, height, [&](HDC memory) {
    SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      // Each control into a bitmap of its own size: the controls clip to their client
      // rectangle in device coordinates, so they must be painted at the device origin.
      const int w = r.right - r.left;
      const int h = r.bottom - r.top;
      // A control left out would pass for one that painted nothing.
      HDC own = CreateCompatibleDC(memory);
      if (own == nullptr) return false;
      scopeGuard deleteOwn{[&] { DeleteDC(own); }};
      uniqueGdiObject<HBITMAP> ownBitmap(CreateCompatibleBitmap(memory, w, h));
      if (!ownBitmap) return false;
      selectedObject ownSelected(own, ownBitmap.get());
      BitBlt(own, 0, 0, w, h, memory, r.left, r.top, SRCCOPY);
      // Non-client parts (an edit control's scroll bar) first, then the client area, which
      // static controls and buttons draw only for WM_PRINTCLIENT.
      SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(own), PRF_NONCLIENT);
      SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(own), PRF_CLIENT);
      BitBlt(memory, r.left, r.top, w, h, own, 0, 0, SRCCOPY);
    }
    return true;
  });
  if (!pixels.ok()) return std::move(pixels).err();
  return savePng(pixels.value(), width, height, path);
}

}  // namespace pel::e2e
