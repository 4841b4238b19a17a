// The file-system and registry operations of the install transaction and the extension debug
// mode, gathered in one table so that a test can make any single call fail (or redirect it)
// without touching the code that calls it. `realOperations()` is the real table; tests copy
// it and replace the members they need.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "install/file_status.h"

namespace pel {

struct systemOperations {
  // Status of the entry itself, links not followed; a missing entry gives an error for which
  // isNotFound() holds.
  std::function<result<fileStatus>(const std::string& path)> statNoFollow;
  // Creates the folder and every missing parent; an existing folder is no error.
  std::function<error(const std::string& path)> createFolderTree;
  // Creates a new folder in `parent` named `prefix` + a random part that did not exist before,
  // and returns its path.
  std::function<result<std::string>(const std::string& parent, std::string_view prefix)>
      createUniqueFolder;
  // Renames a file or folder; fails when `to` exists (nothing is replaced).
  std::function<error(const std::string& from, const std::string& to)> rename;
  // Removes a folder with everything in it, never following a link inside it; a missing folder
  // is no error.
  std::function<error(const std::string& path)> removeTree;
  // Removes one folder; fails when it holds anything.
  std::function<error(const std::string& path)> removeEmptyFolder;
  std::function<error(const std::string& path)> verifyPlainPath;
  std::function<error(std::string_view payload, const std::string& target)> extractPayload;

  // The advapi32 calls with their own signatures; results are Win32 error codes.
  std::function<LSTATUS(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY key,
                        LPDWORD disposition)>
      regCreateKeyEx;
  std::function<LSTATUS(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD size)>
      regQueryValueEx;
  std::function<LSTATUS(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                        DWORD size)>
      regSetValueEx;
  std::function<LSTATUS(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY key)>
      regOpenKeyEx;
  std::function<LSTATUS(HKEY key, LPCWSTR valueName)> regDeleteValue;
  std::function<LSTATUS(HKEY root, LPCWSTR subKey)> regDeleteKey;
  std::function<LSTATUS(HKEY key)> regCloseKey;
};

// The real operations. The table lives for the whole program.
const systemOperations& realOperations();

}  // namespace pel
