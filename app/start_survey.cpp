#include "app/start_survey.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "app/install_flow.h"
#include "app/outside_text.h"
#include "app/texts.h"
#include "app/user_interface.h"
#include "app/window_constants.h"
#include "base/handles.h"
#include "install/our_panel.h"

namespace pel {

namespace {

// A copy of what the survey thread needs, so that it shares nothing with the window thread.
struct surveyInput {
  std::function<surveyFindings(const installOptions&)> survey;
  std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> postMessage;
  installOptions options;
  HWND window;
};

// The findings on their way to the window thread. The message carries nothing: any program can
// post a message to the window, and only what the survey thread left here is taken.
std::atomic<surveyFindings*> delivered{nullptr};

DWORD WINAPI surveyWorker(void* parameter) {
  std::unique_ptr<surveyInput> input(static_cast<surveyInput*>(parameter));
  auto findings = std::make_unique<surveyFindings>(input->survey(input->options));
  // Findings that an earlier window never took (it closed first) are replaced.
  delete delivered.exchange(findings.release());
  // A post that fails (the window is gone, or its queue is full) leaves the start view with its
  // own text: nothing the user needs before an install waits for the findings.
  (void)input->postMessage(input->window, surveyMessage, 0, 0);
  return 0;
}

// The versions the detail line names, shortened to `limit` characters.
std::wstring stateText(const surveyFindings& findings, std::string_view ourVersion, size_t limit) {
  const std::wstring installed = outsideText(findings.installedVersion, limit, true);
  const std::wstring ours = outsideText(ourVersion, limit, true);
  switch (findings.installed) {
    case installedCopies::none:
      return {};
    case installedCopies::sameVersion:
      return fillIn(text::installedSame, {installed});
    case installedCopies::olderVersion:
      return fillIn(text::installedOlder, {installed, ours});
    case installedCopies::newerVersion:
      return fillIn(text::installedNewer, {installed, ours});
    case installedCopies::unreadable:
      return text::installedUnreadable;
  }
  return {};
}

const wchar_t* complaintText(hostComplaint complaint) {
  switch (complaint) {
    case hostComplaint::none:
      return nullptr;
    case hostComplaint::signatureRefused:
      return text::hostRefusedSignature;
    case hostComplaint::manifestUnreadable:
      return text::hostRefusedManifest;
  }
  return nullptr;
}

// Versions as short as a detail line may still need them; 24 characters is the longest kept.
constexpr size_t versionLimits[] = {versionLimit, 8};

}  // namespace

std::vector<std::wstring> startViewTexts(const surveyFindings& findings,
                                         std::string_view ourVersion) {
  std::vector<std::wstring> texts;
  // With no installed copy there is nothing of ours the host could have refused.
  if (findings.installed == installedCopies::none) return texts;
  if (const wchar_t* complaint = complaintText(findings.complaint)) {
    for (size_t limit : versionLimits) {
      texts.push_back(std::wstring(complaint) + L"\r\n" + stateText(findings, ourVersion, limit));
    }
  }
  // When the host's line and the state do not fit together, the state wins: it says what
  // pressing 安装 changes, and installing again is what the host's line would ask for.
  for (size_t limit : versionLimits) texts.push_back(stateText(findings, ourVersion, limit));
  return texts;
}

bool fitsLines(HWND control, const std::wstring& text, int lines) {
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  if (dc == nullptr) return false;
  bool fits = false;
  {
    selectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // What a static control of style SS_LEFT passes to DrawTextW.
    RECT box{0, 0, client.right, 0};
    const int height = DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                                 DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
    fits = height > 0 && height <= lines * metrics.tmHeight && height <= client.bottom &&
           box.right <= client.right;
  }
  ReleaseDC(control, dc);
  return fits;
}

void scheduleSurvey() {
  SetTimer(userInterface.window, surveyTimer, USER_TIMER_MINIMUM, nullptr);
}

void startSurvey() {
  KillTimer(userInterface.window, surveyTimer);
  // Its findings would be dropped: the install reads the copies itself.
  if (userInterface.installStarted) return;
  auto input = std::make_unique<surveyInput>(
      surveyInput{userInterface.services.survey, userInterface.services.postMessage,
                  userInterface.options, userInterface.window});
  // Below the window thread's priority, so that it never takes a core from the first paint.
  uniqueKernelHandle worker(
      CreateThread(nullptr, 0, surveyWorker, input.get(), CREATE_SUSPENDED, nullptr));
  if (!worker) return;
  (void)input.release();
  SetThreadPriority(worker.get(), THREAD_PRIORITY_BELOW_NORMAL);
  ResumeThread(worker.get());
  userInterface.surveyThread = std::move(worker);
}

void waitForSurvey() {
  if (!userInterface.surveyThread) return;
  WaitForSingleObject(userInterface.surveyThread.get(), INFINITE);
  userInterface.surveyThread.reset();
}

void receiveSurvey() {
  const std::unique_ptr<surveyFindings> owned(delivered.exchange(nullptr));
  // Once an install was started the detail line belongs to it, and the install reads the copies
  // again under its lock.
  if (owned == nullptr || userInterface.installStarted) return;
  const std::vector<std::wstring> texts = startViewTexts(*owned, compiledPanel().version);
  if (texts.empty()) return;
  for (const std::wstring& candidate : texts) {
    if (fitsLines(userInterface.detail, candidate, 2)) {
      changeText(userInterface.detail, candidate.c_str());
      return;
    }
  }
  // Nothing fits (a font far wider than ours): the start view keeps its own text rather than
  // show a line cut off at its edge.
}

}  // namespace pel
