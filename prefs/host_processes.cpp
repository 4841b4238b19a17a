// The host-process test that guards every preference replacement.
#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <string_view>

#include "base/handles.h"
#include "prefs/preference_files.h"

namespace pel {

namespace {

#ifdef _WIN64
static_assert(sizeof(PROCESSENTRY32W) == 568);
#endif

// Executable names compare by Unicode lower-casing, not by the user's locale, so that a Turkish
// dotted or dotless I cannot hide a host.
std::wstring lowerCase(std::wstring_view name) {
  if (name.empty()) return {};
  int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(),
                             static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return std::wstring(name);
  std::wstring lowered(static_cast<size_t>(length), L'\0');
  length =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(),
                    static_cast<int>(name.size()), lowered.data(), length, nullptr, nullptr, 0);
  if (length <= 0) return std::wstring(name);
  lowered.resize(static_cast<size_t>(length));
  return lowered;
}

bool isHostExecutable(const PROCESSENTRY32W& entry) {
  std::wstring name =
      lowerCase(std::wstring_view(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH)));
  return name == L"afterfx.exe" || name == L"aerender.exe" || name == L"aerendercore.exe";
}

}  // namespace

bool canWriteAEPreferences() {
  uniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (isHostExecutable(entry)) return false;
  }
  // Only the regular end of the list proves that no host was missed.
  return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace pel
