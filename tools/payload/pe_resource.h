// Reading one resource out of a Windows executable's bytes, on any machine: the build machine
// checks the container that a built installer carries without running it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace pel {

// True when `image` starts as a Windows executable does ("MZ").
bool looksLikeExecutable(std::string_view image);

// The bytes of resource `type`/`id` (numeric type and name; the first language found) in the
// 32- or 64-bit PE image `image`, as a view into it. Nothing when the image has no such
// resource; an error when the image's headers or resource tables do not hold together.
result<std::optional<std::string_view>> findResource(std::string_view image, uint16_t type,
                                                     uint16_t id);

}  // namespace pel
