/*
 * Binds the operations table to Win32 calls and the project's own helpers. Tree removal is a
 * recursion between two functions: removeEntry deletes one entry by its attributes, and
 * removeFolderContents lists a folder and hands each child back to it. Failures come back as error
 * values, so GetLastError is read right after the call that failed.
 */
#include "install/system_ops.h"

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "install/folders.h"
#include "install/payload.h"
#include "install/plain_path.h"
#include "prefs/preference_file_system.h"

namespace pel {

namespace {

result<std::string> createUniqueFolder(const std::string& parent, std::string_view prefix) {
  // CreateDirectoryW refuses an existing name, so a folder that this returns is new; a name that
  // is taken only costs another draw.
  constexpr int attempts = 100;
  error last;
  for (int i = 0; i < attempts; ++i) {
    result<std::string> random = randomHexName();
    if (!random.ok()) return std::move(random).err();
    std::string path = joinPath(parent, std::string(prefix) + random.value());
    if (CreateDirectoryW(widen(path).c_str(), nullptr)) return path;
    DWORD code = GetLastError();
    last = systemError(code);
    // Any other code, such as a missing parent, would fail for each new name too. If all 100 names
    // are taken, the caller gets ERROR_ALREADY_EXISTS.
    if (code != ERROR_ALREADY_EXISTS) break;
  }
  return last;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails as well, rather than becoming a
// copy.
error renameEntry(const std::string& from, const std::string& to) {
  // No MOVEFILE_REPLACE_EXISTING: an existing destination is a failure, never overwritten.
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), 0)) return lastError();
  return {};
}

error removeEntry(const std::string& path, DWORD attributes);

// Goes on after a failure to remove as much as it can, and returns the first error. The search
// handle closes on return, before removeEntry removes the folder itself.
error removeFolderContents(const std::string& path) {
  WIN32_FIND_DATAW found{};
  uniqueFind search{FindFirstFileW(widen(joinPath(path, "*")).c_str(), &found)};
  if (!search) return lastError();
  error first;
  for (;;) {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") {
      error e = removeEntry(joinPath(path, narrow(name)), found.dwFileAttributes);
      if (e && !first) first = e;
    }
    if (!FindNextFileW(search.get(), &found)) {
      // FindNextFileW returns false both at the end of the listing and on a failure; only the code
      // tells them apart.
      DWORD code = GetLastError();
      if (code != ERROR_NO_MORE_FILES && !first) first = systemError(code);
      break;
    }
  }
  return first;
}

error removeEntry(const std::string& path, DWORD attributes) {
  std::wstring wide = widen(path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A link or junction is removed as itself; what it points to is not ours.
    error contents;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) contents = removeFolderContents(path);
    // A child that could not be removed makes this call fail as not empty, so the child's error,
    // the actual cause, is preferred.
    if (!RemoveDirectoryW(wide.c_str())) return contents ? contents : lastError();
    return contents;
  }
  // DeleteFileW refuses a read-only file. A failure to clear the attribute shows up in the delete
  // below.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (!DeleteFileW(wide.c_str())) return lastError();
  return {};
}

error removeTree(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error e = lastError();
    return isNotFound(e) ? error{} : e;
  }
  return removeEntry(path, attributes);
}

error removeEmptyFolder(const std::string& path) {
  if (!RemoveDirectoryW(widen(path).c_str())) return lastError();
  return {};
}

}  // namespace

const systemOperations& realOperations() {
  // verifyPlainPath is overloaded, and a std::function cannot pick an overload from the bare name,
  // so a lambda makes the one-argument call.
  static const systemOperations operations{
      .statNoFollow = systemMetadata().statNoFollow,
      .createFolderTree = [](const std::string& path) { return createFolderTree(path); },
      .createUniqueFolder = createUniqueFolder,
      .rename = renameEntry,
      .removeTree = removeTree,
      .removeEmptyFolder = removeEmptyFolder,
      .verifyPlainPath = [](const std::string& path) { return verifyPlainPath(path); },
      .extractPayload = [](std::string_view payload,
                           const std::string& target) { return extractPayload(payload, target); },
      .regCreateKeyEx = RegCreateKeyExW,
      .regQueryValueEx = RegQueryValueExW,
      .regSetValueEx = RegSetValueExW,
      .regOpenKeyEx = RegOpenKeyExW,
      .regDeleteValue = RegDeleteValueW,
      .regDeleteKey = RegDeleteKeyW,
      .regCloseKey = RegCloseKey,
  };
  return operations;
}

}  // namespace pel
