// Move-only owners for Win32 handles: each closes its handle exactly once, on every way out.
// Closing keeps the thread's last-error value, so an owner going out of scope between a failed
// call and lastError() does not change the error reported.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace pel {

// Traits give the handle type, its invalid value and how it is closed. A traits object may carry
// state (how a registry key is closed, for one); it moves with the handle.
template <class Traits>
class uniqueHandle {
 public:
  using type = typename Traits::type;

  uniqueHandle() = default;
  explicit uniqueHandle(type h, Traits traits = {}) : handle_(h), traits_(std::move(traits)) {}
  uniqueHandle(uniqueHandle&& other) noexcept
      : handle_(other.release()), traits_(std::move(other.traits_)) {}
  uniqueHandle& operator=(uniqueHandle&& other) noexcept {
    if (this != &other) {
      type taken = other.release();
      reset(taken);
      traits_ = std::move(other.traits_);
    }
    return *this;
  }
  uniqueHandle(const uniqueHandle&) = delete;
  uniqueHandle& operator=(const uniqueHandle&) = delete;
  ~uniqueHandle() { reset(); }

  type get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }
  // Hands the handle over to the caller, who closes it from now on.
  [[nodiscard]] type release() noexcept { return std::exchange(handle_, Traits::invalid()); }
  // Closes the handle held, unless it is `h` itself: resetting to the handle already owned keeps
  // it open (closing it would leave the owner holding a closed handle, closed again later).
  void reset(type h = Traits::invalid()) noexcept {
    if (h == handle_) return;
    if (handle_ != Traits::invalid()) {
      DWORD saved = GetLastError();
      traits_.close(handle_);
      SetLastError(saved);
    }
    handle_ = h;
  }

 private:
  type handle_ = Traits::invalid();
  [[no_unique_address]] Traits traits_{};
};

struct fileHandleTraits {  // CreateFileW, CreateToolhelp32Snapshot: INVALID_HANDLE_VALUE
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(type h) { CloseHandle(h); }
};

struct kernelHandleTraits {  // CreateMutexW, CreateThread and others: NULL
  using type = HANDLE;
  static type invalid() { return nullptr; }
  static void close(type h) { CloseHandle(h); }
};

struct findHandleTraits {  // FindFirstFileW: INVALID_HANDLE_VALUE, closed with FindClose
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static void close(type h) { FindClose(h); }
};

struct registryKeyTraits {
  using type = HKEY;
  // When set, the key is closed through this call instead of RegCloseKey: a replaceable table of
  // registry calls closes its own keys, so that a test sees every close.
  const std::function<LSTATUS(HKEY)>* closer = nullptr;
  static type invalid() { return nullptr; }
  void close(type h) const {
    if (closer != nullptr) {
      (void)(*closer)(h);
    } else {
      RegCloseKey(h);
    }
  }
};

struct moduleTraits {  // LoadLibraryExW: NULL, released with FreeLibrary
  using type = HMODULE;
  static type invalid() { return nullptr; }
  static void close(type h) { FreeLibrary(h); }
};

template <class G>
struct gdiObjectTraits {
  using type = G;
  static type invalid() { return nullptr; }
  static void close(type h) { DeleteObject(h); }
};

using uniqueFile = uniqueHandle<fileHandleTraits>;
using uniqueSnapshot = uniqueHandle<fileHandleTraits>;
using uniqueMutex = uniqueHandle<kernelHandleTraits>;
using uniqueKernelHandle = uniqueHandle<kernelHandleTraits>;
using uniqueKey = uniqueHandle<registryKeyTraits>;
using uniqueFind = uniqueHandle<findHandleTraits>;
using uniqueModule = uniqueHandle<moduleTraits>;
template <class G = HGDIOBJ>
using uniqueGdiObject = uniqueHandle<gdiObjectTraits<G>>;

// Selects an object into a device context and selects the previous one back when it goes out
// of scope, so a GDI object is never deleted while still selected.
class selectedObject {
 public:
  selectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~selectedObject() {
    if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  selectedObject(const selectedObject&) = delete;
  selectedObject& operator=(const selectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace pel
