#include "testing/random.h"

#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <vector>

#include "testing/fixture_failure.h"

namespace pel::test {

std::string randomHex(size_t bytes) {
  std::vector<unsigned char> data(bytes);
  if (BCryptGenRandom(nullptr, data.data(), static_cast<ULONG>(bytes),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    fixtureFailure("BCryptGenRandom", 0);
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : data) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace pel::test
