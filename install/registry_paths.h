// Folder paths that other programs left in the registry, read strictly: the installer did not
// write them.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "install/registry_operations.h"

namespace pel {

// The REG_SZ value `name` of `key`, UTF-8: of an even length within the longest path a folder
// can have, stored with or without its NUL and with no NUL inside. Nothing for a missing value,
// another type, an empty string or any other shape. Whether it is a usable path is the caller's
// question.
std::optional<std::string> pathValue(HKEY key, const wchar_t* name,
                                     const registryOperations& registry);

}  // namespace pel
