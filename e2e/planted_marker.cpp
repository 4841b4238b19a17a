// A DLL that must never be loaded. The planted-DLL test copies it beside the installer under the
// names of DLLs that the shell and COM load on demand, as an attacker would leave one in the
// Downloads folder. Loaded, it leaves a file named after itself in the folder that the variable
// PEL_PLANTED_MARKERS names, and refuses to stay.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t folder[MAX_PATH] = {};
  wchar_t path[MAX_PATH] = {};
  const DWORD folderLength = GetEnvironmentVariableW(L"PEL_PLANTED_MARKERS", folder, MAX_PATH);
  const DWORD pathLength = GetModuleFileNameW(self, path, MAX_PATH);
  if (folderLength > 0 && folderLength < MAX_PATH && pathLength > 0 && pathLength < MAX_PATH) {
    const std::wstring file(path, pathLength);
    const std::wstring marker =
        std::wstring(folder, folderLength) + L"\\" + file.substr(file.find_last_of(L"\\/") + 1);
    HANDLE created = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
  }
  return FALSE;
}
