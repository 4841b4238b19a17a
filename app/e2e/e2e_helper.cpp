// Helper processes for the end-to-end tests, started by them and ended by them:
//   e2e_helper sleep
//       waits; copied under the host's executable name it stands for a running host.
//   e2e_helper lock <ready event> <release event>
//       another installer that holds the installer lock: takes the named mutex, signals the
//       ready event, and releases the mutex once the release event is signalled.
// Exit status 0, 2 when the lock is held elsewhere, 3 for a usage or event failure.
#include <windows.h>

#include <string_view>

namespace {

constexpr const wchar_t* installerMutex = L"Local\\Tovane.Pelmora.Installer";

int holdLock(const wchar_t* readyName, const wchar_t* releaseName) {
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName);
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, releaseName);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, installerMutex);
  int status = 3;
  if (ready != nullptr && release != nullptr && mutex != nullptr) {
    const DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
      status = 2;
    } else {
      // The test waits for this before it starts the installer, so the lock is surely held.
      if (SetEvent(ready) && WaitForSingleObject(release, 300'000) == WAIT_OBJECT_0) status = 0;
      ReleaseMutex(mutex);
    }
  }
  for (HANDLE h : {ready, release, mutex}) {
    if (h != nullptr) CloseHandle(h);
  }
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (mode == L"sleep") {
    Sleep(600'000);
    return 0;
  }
  if (mode == L"lock" && argc == 4) return holdLock(argv[2], argv[3]);
  return 3;
}
