// Whole files on the build machine's file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

// The file's bytes; a file larger than `limit` is refused before it is read.
result<std::string> readFile(const std::filesystem::path& path, uintmax_t limit = UINTMAX_MAX);
// Writes through a new temporary file beside `path` under a random name, flushed to the disk and
// renamed into place: a failed write leaves the old file (or none) and no partial one. The file
// keeps the permissions of the file it replaces; a new one gets 0666 less the umask. The umask is
// never changed. How signature/ writes every file.
error writeFile(const std::filesystem::path& path, std::string_view data);
// The password in a file: its first line, without the line end.
result<std::string> readPasswordFile(const std::filesystem::path& path);

// The path as UTF-8, for messages.
std::string displayPath(const std::filesystem::path& path);

}  // namespace pel
