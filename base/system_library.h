// System DLLs loaded when a feature needs them instead of imported: every imported DLL is loaded
// and initialised before the program's first line runs, whether the run uses it or not.
#pragma once

#include <windows.h>

#include "base/handles.h"

namespace pel {

// Loads `name` from the system folder only, never from the program's own folder or the current
// one, where a downloaded program may find a planted copy. Empty when it cannot be loaded.
inline uniqueModule loadSystemLibrary(const wchar_t* name) noexcept {
  return uniqueModule(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// The exported function `name` of `module`, with the type F of its declaration (for example
// decltype(ShellExecuteW)); nullptr when the module is empty or lacks the function.
template <class F>
F* procedureOf(const uniqueModule& module, const char* name) noexcept {
  if (!module) return nullptr;
  return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module.get(), name)));
}

}  // namespace pel
