#include "fs/long_path.h"

#include "base/paths.h"

namespace pel {

std::string extendedLengthPath(std::string_view path) {
  if (!isAbsolutePath(path)) return std::string(path);
  // The "\\?\" form means every element as it is spelled: "C:\a\..\b" would name a folder "..".
  std::string clean = cleanPath(path);
  if (clean.starts_with("\\\\")) return "\\\\?\\UNC\\" + clean.substr(2);
  return "\\\\?\\" + clean;
}

}  // namespace pel
