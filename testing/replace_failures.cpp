#include "testing/replace_failures.h"

#include <windows.h>

#include "testing/files.h"
#include "testing/fixture_failure.h"

namespace pel::test {

error failedReplacement(uint32_t code, const std::string& replaced, const std::string&) {
  if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT) {
    removeTree(replaced);
  } else if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    if (!MoveFileExW(longPath(replaced).c_str(), longPath(replaced + ".replaced").c_str(), 0))
      fixtureFailure("MoveFileExW " + replaced, GetLastError());
  }
  return systemError(code);
}

}  // namespace pel::test
