// What an installer left in the benchmark's fresh profiles: the files it put there, and the
// registry keys it made, removed afterwards when they are empty. Removing whole folders and keys
// is the test-support library's.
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

// Removes HKEY_CURRENT_USER\`subKey` when it has no subkeys and no values left.
void removeUserKeyIfEmpty(const std::string& subKey);

}  // namespace pel
