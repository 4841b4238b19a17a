// Random parts of new names, for folders and files that are created exclusively: another draw is
// taken when a name exists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

// Sixteen lowercase hex digits from the system's random number generator.
result<std::string> randomHexName();

// Draws names `prefix` + randomHexName() in `folder` until `create` makes one, at most `attempts`
// of them, and gives the path made. `create` gets each path in the form for a W call
// (win32::widePath) and gives 0 once it has made the path, or the system error that stopped
// it: a name that exists already (ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS) costs another draw,
// any other error ends the search.
result<std::string> createWithNewName(const std::string& folder, std::string_view prefix,
                                      int attempts,
                                      const std::function<uint32_t(const std::wstring&)>& create);

}  // namespace pel
