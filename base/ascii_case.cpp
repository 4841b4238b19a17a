/*
 * Tests equality while ignoring ASCII letter case, comparing lengths first so one index fits both.
 */
#include "base/ascii_case.h"

namespace pel {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace pel
