// Test helper: another installer process. Takes the installer lock, signals the named event
// given as the second argument, and then, by the first argument:
//   hold     waits for the event named third, releases the lock and ends;
//   abandon  ends at once without releasing, which leaves the mutex abandoned;
//   sleep    does not take the lock; signals and waits like hold (a stand-in host process).
// Exit status 0, or 2 when the lock could not be taken, 3 for a usage or event error.
#include <windows.h>

#include <string_view>

#include "install/install_lock.h"

namespace {

bool signal(const wchar_t* name) {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (event == nullptr) return false;
  BOOL ok = SetEvent(event);
  CloseHandle(event);
  return ok != FALSE;
}

bool waitFor(const wchar_t* name) {
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (event == nullptr) return false;
  DWORD wait = WaitForSingleObject(event, 120'000);
  CloseHandle(event);
  return wait == WAIT_OBJECT_0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 3;
  const std::wstring_view mode = argv[1];
  if (mode == L"sleep") return signal(argv[2]) && argc > 3 && waitFor(argv[3]) ? 0 : 3;

  pel::result<pel::installerLock> lock = pel::lockInstaller();
  if (!lock.ok()) return 2;
  if (!signal(argv[2])) return 3;
  // Ending the process while the lock is held: Windows marks the mutex abandoned.
  if (mode == L"abandon") ExitProcess(0);
  if (argc < 4 || !waitFor(argv[3])) return 3;
  lock.value().release();
  return 0;
}
