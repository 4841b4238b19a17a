// The container compiled into the installer.
#pragma once

#include <string_view>

namespace pel {

// The container compiled into the running program (RCDATA PEL_RESOURCE_PAYLOAD); empty when the
// program has none. The bytes belong to the loaded module and live as long as the process.
std::string_view compiledPayload();

}  // namespace pel
