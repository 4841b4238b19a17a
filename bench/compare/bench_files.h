// Folders and registry keys of the benchmark's fresh profiles: making them, checking what an
// installer put there, and removing them afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace pel {

struct folderSummary {
  int files = 0;
  uint64_t bytes = 0;
  bool operator==(const folderSummary&) const = default;
};

// Counts the regular files below `folder` and their bytes; a missing folder gives zero files.
folderSummary summarizeFolder(const std::string& folder);

// Removes `folder` and everything below it; links are removed, never followed.
void removeFolderTree(const std::string& folder);

// Removes the key `subKey` of HKEY_CURRENT_USER with everything below it; a missing key is fine.
void removeUserKey(const std::string& subKey);

// True when HKEY_CURRENT_USER\`subKey` exists.
bool userKeyExists(const std::string& subKey);

// Removes HKEY_CURRENT_USER\`subKey` when it has no subkeys and no values left.
void removeUserKeyIfEmpty(const std::string& subKey);

// The process's temporary folder, without a trailing separator.
std::string temporaryFolder();

}  // namespace pel
