// What the window reaches outside its own thread, in one record: the install that the worker
// runs, and the platform calls of the hand-over and of the shutdown block. The window record holds
// one (`userInterface.services`); a test puts its own install there, so that no window test can
// reach the real engine, and fakes the calls that it cannot bring about (a post that fails while
// the message queue is full) or that Wine lacks (shutdown-block reasons).
#pragma once

#include <windows.h>

#include <functional>

#include "install/install_types.h"

namespace pel {

struct windowServices {
  // Runs on the worker thread; must not touch a window.
  std::function<installResult(const installOptions& options)> install;
  BOOL(WINAPI* postMessage)(HWND, UINT, WPARAM, LPARAM) = PostMessageW;
  BOOL(WINAPI* createShutdownBlock)(HWND, LPCWSTR) = ShutdownBlockReasonCreate;
  BOOL(WINAPI* destroyShutdownBlock)(HWND) = ShutdownBlockReasonDestroy;
};

// The install engine's `install` in the real environment, and the real platform calls.
windowServices realWindowServices();

}  // namespace pel
