// The plain-path check: the installer writes, moves and reads only where no link redirects.
#pragma once

#include <string>

#include "base/error.h"
#include "fs/file_system.h"

namespace pel {

// None when `path` and every existing ancestor up to `stopFolder` (included) are neither symbolic
// links, junctions nor any other reparse point; missing elements are passed over. The elements
// above `stopFolder` are not examined: a link that the user or an administrator placed above
// their own application-data folder (a profile moved to another drive by a junction at C:\Users,
// a redirected folder on a share whose volume junctions are reparse points) redirects nothing
// that the installer makes. A path that is not `stopFolder` or below it, or an empty
// `stopFolder`, is walked up to its volume root. Otherwise "无法使用链接或重解析点 %s" naming the
// element, or a metadata read's error unchanged. Reads metadata only (fs.statNoFollow and
// fs.attributes); changes nothing.
error verifyPlainPath(const std::string& path, const std::string& stopFolder,
                      const fileSystemOperations& fs);
// The walk up to the volume root.
inline error verifyPlainPath(const std::string& path, const fileSystemOperations& fs) {
  return verifyPlainPath(path, std::string(), fs);
}
#ifdef _WIN32
inline error verifyPlainPath(const std::string& path) {
  return verifyPlainPath(path, realFileSystem());
}
#endif

}  // namespace pel
