// Starting a program for an end-to-end test: the installer with its own roaming profile, or a
// helper program, each owned by one record that ends the process if the test leaves early.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/handles.h"

namespace pel::e2e {

class childProcess {
 public:
  childProcess(uniqueKernelHandle process, DWORD id) : process_(std::move(process)), id_(id) {}
  // A process that is still running when its owner goes is ended, so that no test leaves an
  // installer or a helper behind.
  ~childProcess();
  childProcess(childProcess&&) = default;
  childProcess& operator=(childProcess&&) = delete;

  DWORD id() const { return id_; }
  // The exit status once the process has ended within `limit`; nothing while it still runs.
  std::optional<DWORD> waitForExit(std::chrono::milliseconds limit) const;

 private:
  uniqueKernelHandle process_;
  DWORD id_;
};

// A program beside this test program.
std::wstring programFile(const wchar_t* name);
// The program under test: pelmora-setup.exe beside this test, or the file that the variable
// PEL_E2E_PROGRAM names (the signed copy of the installer, for one).
std::wstring programPath();

// The environment of this process with each variable of `variables` set to its value (names
// compared without regard to letter case, as Windows does), as a CreateProcessW environment block.
std::wstring environmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& variables);
// The environment of this process with `AppData` set to `appData`.
std::wstring environmentWithAppData(const std::wstring& appData);

// Starts `program` with `arguments` (already quoted as needed) in `environment`, or in this
// process's environment when it is empty.
result<childProcess> startProcess(const std::wstring& program, const std::wstring& arguments,
                                  const std::wstring& environment = {});

// The file names of the DLLs loaded in process `id` now, in lower case.
std::vector<std::wstring> loadedModules(DWORD id);

}  // namespace pel::e2e
