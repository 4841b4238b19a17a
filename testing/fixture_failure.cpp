#include "testing/fixture_failure.h"

#include <cstdio>
#include <cstdlib>

namespace pel::test {

void fixtureFailure(const std::string& what, uint32_t systemCode) {
  std::fprintf(stderr, "test fixture: %s failed (system error %u)\n", what.c_str(),
               static_cast<unsigned>(systemCode));
  std::fflush(stderr);
  std::abort();
}

}  // namespace pel::test
