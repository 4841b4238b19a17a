// The install as the window sees it: the action button starts one install worker, and the
// completion message brings its outcome back to the window thread.
#pragma once

#include <windows.h>

#include <chrono>

namespace pel {

// The worker runs `userInterface.services.install`, and the hand-over and the shutdown block go
// through the same record's platform calls.

void changeText(HWND control, const wchar_t* text);
// Sets the action button's caption and enabled state and repaints it at once.
void setAction(const wchar_t* caption, bool enabled);

// The action button or command 1: starts an install, or closes the window after a success.
void startInstall();
// The completion message: shows the outcome that the worker put into the queue.
void finishInstall();
// WM_ENDSESSION: when the session really ends (the user chose to end it although the install
// asked to wait), Windows may end the process as soon as the message has been handled. A running
// install gets up to `sessionEndWait` to finish or roll back first, within the time Windows
// gives a program that is shutting down.
inline constexpr std::chrono::milliseconds sessionEndWait{4000};
void endSession(bool ending);

}  // namespace pel
