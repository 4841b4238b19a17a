/*
 * Starts programs for the tests, watches them and looks into them. The environment builders make a
 * block that startProcess hands to CreateProcessW, and the childProcess it returns owns the
 * process handle from then on. Waiting, the exit status and the final clean-up all go through that
 * handle, while loadedModules needs only the process id.
 */
#include "e2e/installer_process.h"

// tlhelp32.h needs the types of windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <utility>

namespace pel::e2e {

childProcess::~childProcess() {
  // A moved-from record holds no handle and skips this. TerminateProcess only begins the ending,
  // so the second wait gives the process up to 10 s to be gone.
  if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 10'000);
  }
}

std::optional<DWORD> childProcess::waitForExit(std::chrono::milliseconds limit) const {
  // A limit of 0 ms only polls.
  if (WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD status = 0;
  if (!GetExitCodeProcess(process_.get(), &status)) return std::nullopt;
  return status;
}

std::wstring environmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
  auto replaced = [&](std::wstring_view entry) {
    // The '=' must stand right after the name: for "AppData", "APPDATA=C:\x" has it at index 7 and
    // is dropped, while "AppDataX=1" has 'X' there and stays.
    for (const auto& [name, value] : variables)
      if (entry.size() > name.size() && entry[name.size()] == L'=' &&
          _wcsnicmp(entry.data(), name.c_str(), name.size()) == 0)
        return true;
    return false;
  };
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings != nullptr) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      if (replaced(text)) continue;
      block.append(text);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : variables) {
    block.append(name).append(L"=").append(value);
    block.push_back(L'\0');
  }
  // An empty string ends the block, so this second null follows the last entry's own.
  block.push_back(L'\0');
  return block;
}

std::wstring environmentWithAppData(const std::wstring& appData) {
  return environmentWith({{L"AppData", appData}});
}

result<childProcess> startProcess(const std::wstring& program, const std::wstring& arguments,
                                  const std::wstring& environment) {
  // Quoted so that a path with spaces stays one argument; CreateProcessW may write into the
  // command line, hence the mutable string.
  std::wstring command = L"\"" + program + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  void* block = environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data());
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, block, nullptr, &startup, &started)) {
    return lastError();
  }
  uniqueKernelHandle thread(started.hThread);
  return childProcess(uniqueKernelHandle(started.hProcess), started.dwProcessId);
}

std::vector<std::wstring> loadedModules(DWORD id) {
  std::vector<std::wstring> names;
  uniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id));
  if (!snapshot) return names;
  MODULEENTRY32W module{};
  // Module32FirstW fails unless the size is set first.
  module.dwSize = sizeof(module);
  for (BOOL more = Module32FirstW(snapshot.get(), &module); more;
       more = Module32NextW(snapshot.get(), &module)) {
    std::wstring name = module.szModule;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    names.push_back(std::move(name));
  }
  return names;
}

std::wstring programFile(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

std::wstring programPath() {
  wchar_t given[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableW(L"PEL_E2E_PROGRAM", given, MAX_PATH);
  // When the value does not fit, n is the size needed, so a too long path falls back to the
  // installer beside the test.
  if (n > 0 && n < MAX_PATH) return std::wstring(given, n);
  return programFile(L"pelmora-setup.exe");
}

}  // namespace pel::e2e
