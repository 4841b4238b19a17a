// The install as the window sees it: the action button starts one install worker, and the
// completion message brings its outcome back to the window thread.
#pragma once

#include <windows.h>

#include "install/install_types.h"

namespace pel {

// What the worker runs: the install engine's `install`. Tests of the flow put their own in its
// place; whatever runs here must not touch a window.
using installFunctionType = installResult (*)(const installOptions& options);
extern installFunctionType installFunction;

// The platform calls of the hand-over and of the shutdown block, replaceable for tests: a post
// that fails cannot be brought about, and Wine keeps no shutdown-block reasons.
struct installFlowCalls {
  BOOL(WINAPI* postMessage)(HWND, UINT, WPARAM, LPARAM) = PostMessageW;
  BOOL(WINAPI* createShutdownBlock)(HWND, LPCWSTR) = ShutdownBlockReasonCreate;
  BOOL(WINAPI* destroyShutdownBlock)(HWND) = ShutdownBlockReasonDestroy;
};
extern installFlowCalls flowCalls;

void changeText(HWND control, const wchar_t* text);
// Sets the action button's caption and enabled state and repaints it at once.
void setAction(const wchar_t* caption, bool enabled);

// The action button or command 1: starts an install, or closes the window after a success.
void startInstall();
// The completion message: shows the outcome that the worker put into the queue.
void finishInstall();

}  // namespace pel
