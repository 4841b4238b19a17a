// The file-system operations that the preference code needs, gathered in one record so that tests
// can replace the ones they must fake: Wine can make neither symbolic links nor junctions, and a
// host that writes a preference file at just the wrong moment cannot be timed from outside.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/handles.h"
#include "install/file_status.h"
#include "install/folders.h"

namespace pel {

// One entry of a folder listing, its status read without following links.
struct directoryEntry {
  std::string name;
  fileStatus status;
};

struct preferenceFileSystem {
  // The plain-path checks and the status of a preference file.
  fileMetadataReader metadata;
  // The entries of a folder except "." and "..", in the order the system gives them.
  std::function<result<std::vector<directoryEntry>>(const std::string& folder)> list;
  // The file's bytes, at most `maxBytes` + 1 of them, so that a caller can tell a file longer
  // than `maxBytes` without reading all of it.
  std::function<result<std::string>(const std::string& path, uint64_t maxBytes)> read;
  // ReplaceFileW(replaced, replacement, NULL, 0, NULL, NULL); its last-error code on failure.
  std::function<error(const std::string& replaced, const std::string& replacement)> replace;
};

// The real operations, on the Win32 API.
const preferenceFileSystem& systemPreferenceFileSystem();

result<std::vector<directoryEntry>> listFolder(const std::string& folder);
result<std::string> readFileBounded(const std::string& path, uint64_t maxBytes);
error replaceFile(const std::string& replaced, const std::string& replacement);

// Writes `data` as the whole file (created or truncated), flushed to disk before it is closed.
error writeWholeFile(const std::string& path, std::string_view data);

struct temporaryFile {
  uniqueFile file;   // open for writing
  std::string path;  // full path
};
// Creates a new file named `prefix` followed by a random suffix in `folder`, exclusively: it never
// opens or replaces a file that exists already.
result<temporaryFile> createTemporaryFile(const std::string& folder, std::string_view prefix);
// Writes all of `data` to the file, then flushes it to disk, then closes it. All three are done
// whatever the earlier ones gave; the result joins the failed ones in that order.
error writeFlushAndClose(uniqueFile file, std::string_view data);

}  // namespace pel
