// The plain-path check: the installer writes, moves and reads only where no link redirects.
#pragma once

#include <string>

#include "base/error.h"
#include "fs/file_system.h"

namespace pel {

// None when `path` and every existing ancestor up to its root are neither symbolic links,
// junctions nor any other reparse point; missing elements are passed over. Otherwise
// "无法使用链接或重解析点 %s" naming the element, or a metadata read's error unchanged.
// Reads metadata only (fs.statNoFollow and fs.attributes); changes nothing.
error verifyPlainPath(const std::string& path, const fileSystemOperations& fs);
#ifdef _WIN32
inline error verifyPlainPath(const std::string& path) {
  return verifyPlainPath(path, realFileSystem());
}
#endif

}  // namespace pel
