// Folders on the Win32 API: trees, new uniquely named folders, and removal that never follows a
// link.
#include <windows.h>

#include "base/bcrypt_library.h"
#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "fs/random_name.h"
#include "fs/win32_operations.h"

namespace pel {

result<std::string> randomHexName() {
  unsigned char bytes[8];
  const bcryptFunctions* functions = bcrypt();
  if (functions == nullptr) return systemError(ERROR_MOD_NOT_FOUND);
  NTSTATUS status =
      functions->genRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) return systemError(ERROR_GEN_FAILURE);
  static constexpr char digits[] = "0123456789abcdef";
  char text[2 * sizeof bytes];
  for (size_t i = 0; i < sizeof bytes; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  return std::string(text, sizeof text);
}

result<std::string> createWithNewName(const std::string& folder, std::string_view prefix,
                                      int attempts,
                                      const std::function<uint32_t(const std::wstring&)>& create) {
  for (int i = 0;; ++i) {
    result<std::string> random = randomHexName();
    if (!random.ok()) return std::move(random).err();
    std::string path = joinPath(folder, std::string(prefix) + random.value());
    uint32_t code = create(widen(path));
    if (code == ERROR_SUCCESS) return path;
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || i + 1 == attempts)
      return systemError(code);
  }
}

namespace win32 {

namespace {

bool isExistingFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

error createFolderTree(const std::string& folder, const std::wstring& wide) {
  // Most calls find the folder made already (extraction creates one per entry): one attribute
  // read settles them.
  if (isExistingFolder(wide)) return {};
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    // Made meanwhile by someone else, or a file of that name.
    return isExistingFolder(wide) ? error() : systemError(code);
  }
  if (code != ERROR_PATH_NOT_FOUND) return systemError(code);
  std::string parent = parentPath(folder);
  if (parent == folder) return systemError(code);
  if (error e = createFolderTree(parent, widen(parent))) return e;
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && isExistingFolder(wide)) return {};
  return systemError(code);
}

error removeEntry(const std::string& path, DWORD attributes);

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
    if (!RemoveDirectoryW(wide.c_str())) return contents ? contents : lastError();
    return contents;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (!DeleteFileW(wide.c_str())) return lastError();
  return {};
}

}  // namespace

error createFolderTree(const std::string& path) {
  result<std::wstring> wide = widePath(path);
  if (!wide.ok()) return std::move(wide).err();
  return createFolderTree(path, wide.value());
}

result<std::string> createUniqueFolder(const std::string& parent, std::string_view prefix) {
  result<std::wstring> wideParent = widePath(parent);
  if (!wideParent.ok()) return std::move(wideParent).err();
  // CreateDirectoryW refuses an existing name, so a folder that this returns is new.
  return createWithNewName(parent, prefix, 100, [](const std::wstring& path) -> uint32_t {
    return CreateDirectoryW(path.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
  });
}

error removeEmptyFolder(const std::string& path) {
  result<std::wstring> wide = widePath(path);
  if (!wide.ok()) return std::move(wide).err();
  if (!RemoveDirectoryW(wide->c_str())) return lastError();
  return {};
}

error removeTree(const std::string& path) {
  result<std::wstring> wide = widePath(path);
  if (!wide.ok()) return std::move(wide).err();
  DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error e = lastError();
    return isNotFound(e) ? error{} : e;
  }
  return removeEntry(path, attributes);
}

}  // namespace win32
}  // namespace pel
