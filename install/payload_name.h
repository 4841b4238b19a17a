// The entry-name rule of the container.
#pragma once

#include <string_view>

namespace pel {

// True when `name` is valid UTF-8, is "." or one or more "/"-separated elements none of which
// is empty, "." or "..", and holds neither "\" nor ":".
bool isValidEntryName(std::string_view name);

}  // namespace pel
