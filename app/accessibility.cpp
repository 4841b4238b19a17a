#include "app/accessibility.h"

#include <oleacc.h>

#include <algorithm>
#include <string>

#include "app/texts.h"
#include "app/user_interface.h"

namespace pel {

namespace {

// Every property this window sets, so that clearing takes off whatever a window carries.
const GUID annotatedProperties[] = {PROPID_ACC_ROLE, PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION,
                                    liveSettingProperty};

bool carriesAnnotations(HWND window) {
  const std::vector<HWND>& annotated = userInterface.annotated;
  return std::find(annotated.begin(), annotated.end(), window) != annotated.end();
}

// Wherever it stands in the list: a reader may have asked the picture window first.
bool mainWindowAnnotated() {
  return userInterface.window != nullptr && carriesAnnotations(userInterface.window);
}

void annotate(HWND window, const GUID& property, std::variant<LONG, std::wstring> value) {
  if (window == nullptr) return;
  userInterface.services.annotate({window, property, std::move(value)});
  if (!carriesAnnotations(window)) userInterface.annotated.push_back(window);
}

std::wstring textOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The outcome of an install interrupts whatever is being read; everything else waits its turn.
LONG liveSettingOf(HWND control) {
  if (control != userInterface.status) return livePolite;
  const std::wstring status = textOf(control);
  return status == text::succeededStatus || status == text::failedStatus ? liveAssertive
                                                                         : livePolite;
}

}  // namespace

bool asksForOwnObject(LPARAM objectId) {
  const auto object = static_cast<LONG>(objectId);
  return object == OBJID_CLIENT || object == OBJID_WINDOW || object == uiaRootObjectId;
}

void annotateMainWindow() {
  if (mainWindowAnnotated() || userInterface.window == nullptr) return;
  // The main window first: the others are annotated only once it is.
  annotate(userInterface.window, PROPID_ACC_ROLE, LONG{ROLE_SYSTEM_DIALOG});
  for (HWND line : {userInterface.status, userInterface.detail}) {
    if (line != nullptr) annotate(line, liveSettingProperty, liveSettingOf(line));
  }
  for (const noticeRecord& notice : userInterface.notices)
    annotate(notice.control, liveSettingProperty, liveSettingOf(notice.control));
  annotateGuideButton();
}

void annotatePictureWindow(HWND picture) {
  if (carriesAnnotations(picture)) return;
  annotate(picture, PROPID_ACC_DESCRIPTION, std::wstring(text::guideWindowHint));
}

void annotateLiveRegion(HWND control) {
  if (mainWindowAnnotated()) annotate(control, liveSettingProperty, liveSettingOf(control));
}

void annotateGuideButton() {
  HWND button = userInterface.guideButton;
  // The large button shows a picture above its caption; its name is the caption alone.
  if (mainWindowAnnotated() && button != nullptr) annotate(button, PROPID_ACC_NAME, textOf(button));
}

void clearAnnotationsOf(HWND window) {
  if (!carriesAnnotations(window)) return;
  std::vector<HWND>& annotated = userInterface.annotated;
  if (window != userInterface.window) {
    userInterface.services.clearAnnotations(window, annotatedProperties);
    std::erase(annotated, window);
    return;
  }
  for (HWND each : annotated) userInterface.services.clearAnnotations(each, annotatedProperties);
  annotated.clear();
}

}  // namespace pel
