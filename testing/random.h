// Random names for throw-away folders and registry keys.
#pragma once

#include <cstddef>
#include <string>

namespace pel::test {

// 2 × `bytes` lowercase hex digits from the system's random number generator.
std::string randomHex(size_t bytes);

}  // namespace pel::test
