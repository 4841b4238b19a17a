#include "fs/plain_path.h"

#include "base/paths.h"

namespace pel {

namespace {

constexpr const char* linkMessage = "无法使用链接或重解析点 %s";

}  // namespace

error verifyPlainPath(const std::string& path, const fileSystemOperations& fs) {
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
    std::string parent = parentPath(current);
    if (parent == current) return {};
    current = std::move(parent);
  }
}

}  // namespace pel
