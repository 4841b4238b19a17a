// Helper processes for the end-to-end tests, started by them and ended by them:
//   e2e_helper sleep
//       waits; copied under the host's executable name it stands for a running host.
//   e2e_helper lock <ready event> <release event>
//       another installer that holds the installer lock: takes the named mutex, signals the
//       ready event, and releases the mutex once the release event is signalled.
//   e2e_helper record <file> <argument>...
//       writes the arguments after the file name, separated by spaces, into the file as UTF-8:
//       a shell association pointed at it shows what the shell was asked to open.
//   e2e_helper load <dll>
//       loads the DLL by bare name with the default search order, as a program that never
//       restricted it would: the planted-DLL test's proof that a planted DLL is seen when loaded.
// Exit status 0, 2 when the lock is held elsewhere, 3 for a usage, event or file failure; `load`
// gives 0 when the DLL loaded and 1 when it did not.
#include <windows.h>

#include <string>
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

int record(const wchar_t* file, int count, wchar_t** arguments) {
  std::wstring text;
  for (int i = 0; i < count; ++i) text += (i > 0 ? L" " : L"") + std::wstring(arguments[i]);
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr));
  // Written under another name and renamed, so that a reader never sees half of it.
  const std::wstring partial = std::wstring(file) + L".partial";
  HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const bool ok =
      WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(out);
  return ok && MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view mode = argc > 1 ? argv[1] : L"";
  if (mode == L"sleep") {
    Sleep(600'000);
    return 0;
  }
  if (mode == L"lock" && argc == 4) return holdLock(argv[2], argv[3]);
  if (mode == L"record" && argc >= 3) return record(argv[2], argc - 3, argv + 3);
  if (mode == L"load" && argc == 3) return LoadLibraryW(argv[2]) != nullptr ? 0 : 1;
  return 3;
}
