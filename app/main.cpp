// The installer's entry point. It takes no command line and always exits with status 0.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before any window, DLL or COM call: from here on a DLL that the shell, COM or the system loads
  // by its bare name comes from the system folder only, never from the program's own folder
  // (often Downloads, where a planted copy may wait) or the current one. Should the call fail,
  // the program's own loads still name the system folder (loadSystemLibrary).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return pel::runSetup();
}
