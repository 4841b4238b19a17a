// The survey on the start view: a thread of its own, started once the window shows, asks the
// engine what an install would move aside and what the host last logged, and hands the findings
// back with a posted message that carries nothing. The detail line then says what 安装 will do. The
// start view never waits for it, and findings that arrive after 安装 was pressed are dropped.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "install/install_types.h"

namespace pel {

// Asks for the survey to start once the start view has been painted: a timer's message comes
// only when no window of the thread waits to be painted. Called once the window shows.
void scheduleSurvey();
// The survey timer's message: starts the survey thread with a copy of the survey service, the
// options and the window, once, and not after 安装 was pressed. When the thread cannot be made,
// the start view stays as it is.
void startSurvey();
// Waits for the survey thread to end, when one was started. The engine's values that it reads
// live as long as the process, and the program must not end under it: called once the window
// is gone, so that nobody sees the wait. The survey only reads, and ends by itself.
void waitForSurvey();
// surveyMessage: takes the findings that the survey thread left and shows them unless an install
// was started meanwhile. A message that no survey thread posted finds none and changes nothing.
void receiveSurvey();

// The detail lines that may say what 安装 will do, best first; empty when the findings give
// nothing to say (the start view keeps its own text). `ourVersion` is the panel's version in
// this installer.
std::vector<std::wstring> startViewTexts(const surveyFindings& findings,
                                         std::string_view ourVersion);
// Whether `text` fits the text control in at most `lines` lines, as the control draws it
// (measured with DT_CALCRECT in the control's font and width).
bool fitsLines(HWND control, const std::wstring& text, int lines);

}  // namespace pel
