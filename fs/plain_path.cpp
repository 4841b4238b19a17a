#include "fs/plain_path.h"

#include <algorithm>
#include <string_view>

#include "base/ascii_case.h"
#include "base/paths.h"

namespace pel {

namespace {

constexpr const char* linkMessage = "无法使用链接或重解析点 %s";

// Windows compares names without regard to letter case; the stop folder comes from the AppData
// variable, which need not be spelt as the paths joined below it.
bool sameName(std::string_view a, std::string_view b) {
  return equalsIgnoringAsciiCase(a, b);
}

// The cleaned stop folder, or "" when `path` does not lie in it or below it: then the walk goes
// on to the volume root.
std::string stopFor(const std::string& path, const std::string& stopFolder) {
  if (stopFolder.empty()) return {};
  std::string stop = cleanPath(stopFolder);
  std::string clean = cleanPath(path);
  if (clean.size() < stop.size() || !sameName(std::string_view(clean).substr(0, stop.size()), stop))
    return {};
  // "C:\Users\a" is no ancestor of "C:\Users\ab"; a root ends with its separator already.
  if (clean.size() > stop.size() && clean[stop.size()] != '\\' && !stop.ends_with('\\')) return {};
  return stop;
}

}  // namespace

error verifyPlainPath(const std::string& path, const std::string& stopFolder,
                      const fileSystemOperations& fs) {
  const std::string stop = stopFor(path, stopFolder);
  std::string current = path;
  for (;;) {
    result<fileStatus> status = fs.statNoFollow(current);
    if (status.ok()) {
      // The attribute read runs before either test: a junction is not always reported as a
      // link by the status read, but its attributes always carry the reparse bit.
      result<uint32_t> attributes = fs.attributes(current);
      if (!attributes.ok()) return std::move(attributes).err();
      if (isSymlink(status.value()) || (attributes.value() & attributeReparsePoint) != 0) {
        return errorf(linkMessage, current);
      }
    } else if (!isNotFound(status.err())) {
      return std::move(status).err();
    }
    if (!stop.empty() && sameName(cleanPath(current), stop)) return {};
    std::string parent = parentPath(current);
    if (parent == current) return {};
    current = std::move(parent);
  }
}

}  // namespace pel
