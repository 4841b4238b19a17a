// The installer's entry point. It takes no command line and always exits with status 0.
#include <windows.h>

#include "app/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return pel::runSetup();
}
