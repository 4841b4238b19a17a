// Folder creation and random names, shared by the extraction, the install transaction and the
// preference backups.
#pragma once

#include <string>

#include "base/error.h"

namespace pel {

// Creates the folder and every missing parent. An existing folder is fine; a file in the way is
// the platform's error as it came.
error createFolderTree(const std::string& folder);

// Sixteen lowercase hex digits from the system's random number generator, for new names that
// are created exclusively (another draw is taken when a name exists).
result<std::string> randomHexName();

}  // namespace pel
