// Stands in for a host process in the process-walk tests, which copy it under the host's
// executable names: it only waits until the test ends it.
#include <windows.h>

int wmain() {
  Sleep(120000);
  return 0;
}
