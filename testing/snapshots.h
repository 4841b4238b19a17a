// Snapshots of folder trees and registry subtrees, for before-and-after comparisons, and the
// difference of two snapshots for a failure message.
#pragma once

#include <map>
#include <string>

namespace pel::test {

using snapshot = std::map<std::string, std::string>;

// Relative path ("\" separators) -> "dir" for a folder, "file:" + contents for a file, "other" for
// an entry whose attributes cannot be read. A link or junction is recorded, never followed.
snapshot snapshotFolder(const std::string& root);
// Every entry below `root` with its attributes, size and last write time, by full path, without
// reading contents (for a whole drive); `skip` is left out with everything below it.
snapshot snapshotFolderMetadata(const std::string& root, const std::string& skip = {});
// "sub\key" -> "key" for a key, "sub\key|value" -> "<type>:<hex bytes>" for a value, every path
// relative to `path` below HKEY_CURRENT_USER. Empty when the key does not exist.
snapshot snapshotRegistry(const std::string& path);

// The lines in which two snapshots differ ("- key" only before, "+ key" only after, "~ key: a ->
// b" changed), for test failure output; empty when equal.
std::string snapshotDifference(const snapshot& before, const snapshot& after);

}  // namespace pel::test
