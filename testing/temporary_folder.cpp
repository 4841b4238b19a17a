/*
 * Makes a uniquely named folder on construction and removes the whole tree on destruction; a
 * failed step goes to fixtureFailure.
 */
#include "testing/temporary_folder.h"

#include <windows.h>

#include "base/paths.h"
#include "base/utf.h"
#include "testing/files.h"
#include "testing/fixture_failure.h"
#include "testing/random.h"

namespace pel::test {

temporaryFolder::temporaryFolder(std::string_view prefix) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // When the buffer is too small, the call returns the size it needs, so a length above MAX_PATH
  // means no path was written.
  if (length == 0 || length > MAX_PATH) fixtureFailure("GetTempPathW", GetLastError());
  path_ = joinPath(narrow(std::wstring_view(buffer, length)), std::string(prefix) + randomHex(8));
  if (!CreateDirectoryW(longPath(path_).c_str(), nullptr))
    fixtureFailure("CreateDirectoryW " + path_, GetLastError());
}

temporaryFolder::~temporaryFolder() {
  removeTree(path_);
}

}  // namespace pel::test
