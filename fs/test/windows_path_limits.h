// What Windows does with a long path when the LongPathsEnabled policy is off, which Wine 8 never
// does: system calls that refuse a path without the "\\?\" prefix with ERROR_PATH_NOT_FOUND from
// 248 characters on for CreateDirectoryW (it keeps room for an 8.3 name inside) and from 260
// (MAX_PATH with its NUL) for every other call. Everything else happens on Wine's disk.
#pragma once

#include <cstddef>

#include "fs/win32_system_calls.h"

namespace pel::test {

inline constexpr size_t folderCreationLimit = 248, pathLimit = 260;

// The real calls with those limits; `longestSeen` keeps the length of the longest path any call
// was given, so that a test can tell that its paths were long enough to matter.
win32::systemCalls withoutLongPathPolicy(size_t& longestSeen);

}  // namespace pel::test
