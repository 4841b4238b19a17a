// A folder that the user may not list, which Wine 8 never has (its folders carry no access
// control of their own): a roaming folder redirected to a share whose root, or whose profile
// folder, denies the listing right. Windows then refuses FindFirstFileW for any name in that
// folder (and GetLongPathNameW for any path through it, since that call lists every ancestor);
// the entries below the folder are reached as usual. Everything else happens on Wine's disk.
#pragma once

#include <string>
#include <vector>

#include "fs/win32_system_calls.h"

namespace pel::test {

// The real calls with the folder named by any of `forms` unlistable: each form is an absolute
// path to it as a caller may write it (its long form, an 8.3 short form), compared without
// regard to ASCII case, as Windows does.
win32::systemCalls withUnlistableFolder(const std::vector<std::string>& forms);

// The ancestors of `path`, from its root down to its parent: the folders to make unlistable in
// turn.
std::vector<std::string> ancestorsOf(const std::string& path);

}  // namespace pel::test
