// The form in which a path reaches Win32 whatever its length. The manifest declares the program
// long-path aware, but without the LongPathsEnabled policy Windows still fails a folder creation
// past 248 characters and most other calls past 260, often with ERROR_PATH_NOT_FOUND, which reads
// as "does not exist". A "\\?\" path is exempt from both limits. Windows passes it on as it
// stands, without its own normalisation: it has to be absolute and clean, with "\" only.
#pragma once

#include <string>
#include <string_view>

namespace pel {

// "\\?\C:\..." for an absolute drive path, "\\?\UNC\server\share\..." for a UNC path, both
// cleaned first (cleanPath: "/" becomes "\", "." and ".." are resolved). Every other path
// (relative, drive-relative, rooted on the current drive, or "\\?\" and "\\.\" already) is given
// back unchanged and keeps the platform's limits.
std::string extendedLengthPath(std::string_view path);

}  // namespace pel
