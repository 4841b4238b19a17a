// Test helper: stands for a real-time scanner, which opens every fresh file for a moment. Opens
// the preference file named third without FILE_SHARE_DELETE, signals the event named first, waits
// until a ".pelmora-settings-" file with contents appears beside it, opens that one too the same
// way, holds both for half a second and ends. While it holds them, Windows (and Wine) refuse to
// replace or remove either with ERROR_SHARING_VIOLATION.
//
//   file_holder <ready event> <unused event> <preference file>
//
// Exit status 0 after holding both, 4 when no such file appeared within 30 s, 3 for a usage,
// open or event error.
#include <windows.h>

#include <string>

namespace {

HANDLE openShared(const std::wstring& path) {
  // Read and write sharing, as a scanner allows: the installer may still read the file.
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The first ".pelmora-settings-" file in `folder` that has contents, opened; or nothing.
HANDLE openTemporaryFile(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\.pelmora-settings-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  HANDLE opened = INVALID_HANDLE_VALUE;
  do {
    // An empty one is still being written: its writer holds it without any sharing.
    if (found.nFileSizeLow == 0 && found.nFileSizeHigh == 0) continue;
    opened = openShared(folder + L"\\" + found.cFileName);
  } while (opened == INVALID_HANDLE_VALUE && FindNextFileW(search, &found));
  FindClose(search);
  return opened;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 3;
  const std::wstring preference = argv[3];
  const std::wstring folder = preference.substr(0, preference.find_last_of(L'\\'));
  HANDLE held = openShared(preference);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (held == INVALID_HANDLE_VALUE || ready == nullptr || !SetEvent(ready)) return 3;
  CloseHandle(ready);

  HANDLE temporary = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 30'000 && temporary == INVALID_HANDLE_VALUE; ++i) {
    temporary = openTemporaryFile(folder);
    if (temporary == INVALID_HANDLE_VALUE) Sleep(1);
  }
  if (temporary == INVALID_HANDLE_VALUE) {
    CloseHandle(held);
    return 4;
  }
  Sleep(500);
  CloseHandle(temporary);
  CloseHandle(held);
  return 0;
}
