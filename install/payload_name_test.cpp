#include "install/payload_name.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(EntryName, Table) {
  struct {
    std::string name;
    bool valid;
  } rows[] = {
      {"a", true},
      {"a/b/c.txt", true},
      {"with space/file name.txt", true},
      {"中文/文件.txt", true},
      {"\xef\xbf\xbd", true},  // U+FFFD itself is valid UTF-8
      {".", true},             // the target itself: refused later, by the exclusive create
      {"...", true},
      {".hidden/a", true},
      {"", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"./a", false},
      {"a/.", false},
      {"a/../b", false},
      {"..", false},
      {"../a", false},
      {"a\\b", false},
      {"C:x", false},
      {"a:b/c", false},
      {"bad\xff", false},
      {"\xc0\xaf", false},      // overlong "/"
      {"\xed\xa0\x80", false},  // a surrogate
      {"\xe4\xb8", false},      // cut short
      {std::string("a\0b", 3), true},
  };
  for (const auto& r : rows) EXPECT_EQ(isValidEntryName(r.name), r.valid) << r.name;
}

}  // namespace
}  // namespace pel
