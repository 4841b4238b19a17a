// Folders on the Win32 API: trees, new uniquely named folders, and removal that never follows a
// link.
#include <windows.h>

#include "base/bcrypt_library.h"
#include "base/handles.h"
#include "base/paths.h"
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
    result<std::wstring> wide = win32::widePath(path);
    if (!wide.ok()) return std::move(wide).err();
    uint32_t code = create(wide.value());
    if (code == ERROR_SUCCESS) return path;
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || i + 1 == attempts)
      return systemError(code);
  }
}

namespace win32 {

error removeWritable(const systemCalls& calls, const std::wstring& path, DWORD attributes,
                     const std::function<BOOL(const wchar_t*)>& remove) {
  // Windows refuses to remove a read-only file or folder (ERROR_ACCESS_DENIED, which would pass
  // for a scanner's hold). On the installer's own entries the attribute guards nothing of the
  // user's: it goes first, and comes back when the entry stays.
  const bool readOnly =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  const bool cleared = readOnly && calls.setFileAttributes(
                                       path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (remove(path.c_str())) return {};
  const DWORD code = GetLastError();
  if (cleared) calls.setFileAttributes(path.c_str(), attributes);
  // With the attribute cleared, a denial is someone else's hold, as on any other entry. With the
  // attribute still set, Windows denies the removal for as long as it stays, and no wait changes
  // that: say so, apart from a hold.
  if (readOnly && !cleared && code == ERROR_ACCESS_DENIED) return systemError(ERROR_FILE_READ_ONLY);
  return systemError(code);
}

error removeWritable(const systemCalls& calls, const std::wstring& path,
                     const std::function<BOOL(const wchar_t*)>& remove) {
  return removeWritable(calls, path, calls.getFileAttributes(path.c_str()), remove);
}

namespace {

bool isExistingFolder(const systemCalls& calls, const std::wstring& path) {
  DWORD attributes = calls.getFileAttributes(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

error createFolderTree(const systemCalls& calls, const std::string& folder,
                       const std::wstring& wide) {
  // Most calls find the folder made already (extraction creates one per entry): one attribute
  // read settles them.
  if (isExistingFolder(calls, wide)) return {};
  if (calls.createDirectory(wide.c_str())) return {};
  DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    // Made meanwhile by someone else, or a file of that name.
    return isExistingFolder(calls, wide) ? error() : systemError(code);
  }
  if (code != ERROR_PATH_NOT_FOUND) return systemError(code);
  std::string parent = parentPath(folder);
  if (parent == folder) return systemError(code);
  result<std::wstring> wideParent = widePath(parent);
  if (!wideParent.ok()) return std::move(wideParent).err();
  if (error e = createFolderTree(calls, parent, wideParent.value())) return e;
  if (calls.createDirectory(wide.c_str())) return {};
  code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && isExistingFolder(calls, wide)) return {};
  return systemError(code);
}

// The removal works on the UTF-16 names that the enumeration gives, never on UTF-8 copies: a name
// that is not valid UTF-16 (NTFS keeps any 16-bit units, unpaired surrogates too) would become
// U+FFFD in UTF-8 and name another entry, or none.
error removeEntry(const systemCalls& calls, const std::wstring& path, DWORD attributes);

std::wstring childPath(const std::wstring& folder, std::wstring_view name) {
  std::wstring path = folder;
  if (!path.ends_with(L'\\')) path += L'\\';
  path += name;
  return path;
}

// The error a tree removal gives for two of its failures: a read-only entry that stays so before
// anything a wait may cure, so that the hold retries decide on the entry that cannot go and not on
// the first one that failed; otherwise the first.
error incurableFirst(error first, error second) {
  if (!first) return second;
  if (second && second.systemCode() == ERROR_FILE_READ_ONLY &&
      first.systemCode() != ERROR_FILE_READ_ONLY)
    return second;
  return first;
}

error removeFolderContents(const systemCalls& calls, const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  uniqueFind search{calls.findFirstFile(childPath(path, L"*").c_str(), &found)};
  if (!search) return lastError();
  error first;
  for (;;) {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") {
      first = incurableFirst(std::move(first),
                             removeEntry(calls, childPath(path, name), found.dwFileAttributes));
    }
    if (!calls.findNextFile(search.get(), &found)) {
      DWORD code = GetLastError();
      if (code != ERROR_NO_MORE_FILES && !first) first = systemError(code);
      break;
    }
  }
  return first;
}

error removeEntry(const systemCalls& calls, const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A link or junction is removed as itself; what it points to is not ours.
    error contents;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      contents = removeFolderContents(calls, path);
    error removed = removeWritable(calls, path, attributes, calls.removeDirectory);
    return incurableFirst(std::move(contents), std::move(removed));
  }
  return removeWritable(calls, path, attributes, calls.deleteFile);
}

}  // namespace

error createFolderTree(const systemCalls& calls, const std::string& path) {
  result<std::wstring> wide = widePath(path);
  if (!wide.ok()) return std::move(wide).err();
  return createFolderTree(calls, path, wide.value());
}

result<std::string> createUniqueFolder(const systemCalls& calls, const std::string& parent,
                                       std::string_view prefix) {
  result<std::wstring> wideParent = widePath(parent);
  if (!wideParent.ok()) return std::move(wideParent).err();
  // CreateDirectoryW refuses an existing name, so a folder that this returns is new.
  return createWithNewName(parent, prefix, 100, [&calls](const std::wstring& path) -> uint32_t {
    return calls.createDirectory(path.c_str()) ? ERROR_SUCCESS : GetLastError();
  });
}

error removeEmptyFolder(const systemCalls& calls, const std::string& path) {
  result<std::wstring> wide = widePath(path);
  if (!wide.ok()) return std::move(wide).err();
  return removeWritable(calls, wide.value(), calls.removeDirectory);
}

error removeTree(const systemCalls& calls, const std::string& path) {
  result<std::wstring> wide = widePath(path);
  if (!wide.ok()) return std::move(wide).err();
  DWORD attributes = calls.getFileAttributes(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error e = lastError();
    return isNotFound(e) ? error{} : e;
  }
  return removeEntry(calls, wide.value(), attributes);
}

}  // namespace win32
}  // namespace pel
