// Letter case in file names as Windows compares them.
#pragma once

#include <string>
#include <string_view>

namespace pel {

// `name` (UTF-8) with every character of the Basic Multilingual Plane folded as NTFS folds file
// names: two names that Windows takes for the same file give the same key. The fold follows
// Unicode's simple case mappings (not the user's locale, and not ASCII alone: "É" and "é" are one
// name to NTFS) and errs towards a collision where tables of Windows versions differ. Characters
// beyond the BMP stay as they are; a byte that is not UTF-8 becomes U+FFFD, as it does when the
// name is widened for a Win32 call.
std::string fileNameKey(std::string_view name);

}  // namespace pel
