// Windows executables made by the tests, for the tool's reading of a built installer's
// resources on the build machine.
#pragma once

#include <cstdint>
#include <string>

namespace pel {

// A 64-bit PE image as the linker lays one out, reduced to what resources need: one section,
// ".rsrc" at RVA 0x1000 and file offset 0x200, holding the three directory levels (type, name,
// language) and the data of one resource `type`/`id`, which ends the image.
std::string peImageWith(uint16_t type, uint16_t id, const std::string& data);

}  // namespace pel
