// The Win32 calls behind realFileSystem(). Only the file-system layer includes this header: the
// rest of the program reaches these through the operation table, so that a test can replace any
// of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fs/file_system.h"

namespace pel::win32 {

// The UTF-16 form of a path for a W call. A NUL byte would end the wide string early and the
// call would act on a shorter path: such a path is refused as ERROR_INVALID_NAME.
result<std::wstring> widePath(const std::string& path);

result<fileStatus> statNoFollow(const std::string& path);
result<uint32_t> attributes(const std::string& path);
error statFollow(const std::string& path);
result<std::vector<directoryEntry>> listFolder(const std::string& folder);

error createFolderTree(const std::string& path);
result<std::string> createUniqueFolder(const std::string& parent, std::string_view prefix);
error removeEmptyFolder(const std::string& path);
error removeTree(const std::string& path);

result<std::string> readFile(const std::string& path, uint64_t maxBytes);
error writeNewFile(const std::string& path, std::string_view data);
error writeFile(const std::string& path, std::string_view data);
result<std::string> createUniqueFile(const std::string& folder, std::string_view prefix);
error removeFile(const std::string& path);
error rename(const std::string& from, const std::string& to);
error replace(const std::string& replaced, const std::string& replacement);

}  // namespace pel::win32
