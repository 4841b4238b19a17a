// The plain-path check on the real file system. Kept apart from the walk, which is pure code
// that the native build tests as well.
#include "install/plain_path.h"

namespace pel {

error verifyPlainPath(const std::string& path) {
  return verifyPlainPath(path, systemMetadata());
}

}  // namespace pel
