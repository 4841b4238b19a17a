// The one failure policy of the test-support library: a fixture that cannot be set up or cleaned
// up stops the program with a line naming what failed. Without the fixture no result would mean
// anything, and a clean-up that fails means a handle left open by the code under test or a test
// that leaks into the next one. Queries (reading a file, listing a folder) never fail this way:
// they report what they find.
#pragma once

#include <cstdint>
#include <string>

namespace pel::test {

[[noreturn]] void fixtureFailure(const std::string& what, uint32_t systemCode);

}  // namespace pel::test
