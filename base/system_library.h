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

// Loads `name` from the system folder, as loadSystemLibrary does, for the rest of the process: the
// handle is deliberately left without an owner and never freed. For a DLL whose work can outlive
// the call that needed it, such as the shell's and COM's threads and objects: an owner would free
// it at exit, while static destructors run and such a thread may still be running its code. Null
// when it cannot be loaded.
inline HMODULE loadSystemLibraryForProcess(const wchar_t* name) noexcept {
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The exported function `name` of `module`, with the type F of its declaration (for example
// decltype(ShellExecuteW)); nullptr when the module is empty or lacks the function.
template <class F>
F* procedureOf(HMODULE module, const char* name) noexcept {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
template <class F>
F* procedureOf(const uniqueModule& module, const char* name) noexcept {
  return procedureOf<F>(module.get(), name);
}

}  // namespace pel
