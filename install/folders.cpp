#include "install/folders.h"

#include "base/paths.h"
#include "base/utf.h"
#include "install/bcrypt_library.h"

namespace pel {

namespace {

bool isExistingFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

error createFolderTree(const std::string& folder) {
  std::wstring wide = widen(folder);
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
  if (error e = createFolderTree(parent)) return e;
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && isExistingFolder(wide)) return {};
  return systemError(code);
}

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

}  // namespace pel
