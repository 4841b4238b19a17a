#include "install/file_status.h"

#include <windows.h>

#include "base/utf.h"

namespace pel {

namespace {

result<fileStatus> statNoFollow(const std::string& path) {
  std::wstring wide = widen(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // GetFileAttributesExW reads the entry itself: a link or junction is reported with the
  // reparse attribute, never as its target.
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return lastError();
  fileStatus status;
  status.attributes = data.dwFileAttributes;
  status.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // The reparse tag is only reported by the directory enumeration (in dwReserved0), which
    // finds nothing for a path with a trailing separator: such a failure would pass for a
    // missing element, and the walk would step over the link.
    std::wstring entry = wide;
    while (entry.size() > 3 && (entry.back() == L'\\' || entry.back() == L'/')) entry.pop_back();
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(entry.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return lastError();
    FindClose(search);
    status.reparseTag = found.dwReserved0;
  }
  return status;
}

result<uint32_t> attributes(const std::string& path) {
  DWORD value = GetFileAttributesW(widen(path).c_str());
  if (value == INVALID_FILE_ATTRIBUTES) return lastError();
  return uint32_t{value};
}

}  // namespace

const fileMetadataReader& systemMetadata() {
  static const fileMetadataReader reader{&statNoFollow, &attributes};
  return reader;
}

}  // namespace pel
