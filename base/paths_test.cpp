#include "base/paths.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(Paths, CleanTable) {
  struct {
    const char* in;
    const char* want;
  } rows[] = {
      {"C:\\", "C:\\"},
      {"C:\\a\\..\\..", "C:\\"},
      {"a", "a"},
      {"..\\a", "..\\a"},
      {"a\\\\b\\.\\c", "a\\b\\c"},
      {"", "."},
      {".", "."},
      {"a\\..", "."},
      {"a\\..\\..\\b", "..\\b"},
      {"C:/Users//x/", "C:\\Users\\x"},
      {"\\\\srv\\share\\a\\..\\..", "\\\\srv\\share\\"},
      {"\\a\\.\\b\\", "\\a\\b"},
  };
  for (const auto& r : rows) EXPECT_EQ(cleanPath(r.in), r.want) << r.in;
}

TEST(Paths, JoinSkipsEmptyPartsAndCleans) {
  EXPECT_EQ(joinPath("C:\\Users\\me\\AppData\\Roaming", "Adobe", "After Effects"),
            "C:\\Users\\me\\AppData\\Roaming\\Adobe\\After Effects");
  EXPECT_EQ(joinPath("", "Adobe", "After Effects"), "Adobe\\After Effects");
  EXPECT_EQ(joinPath("C:\\x\\", "a/b", "..\\c"), "C:\\x\\a\\c");
  EXPECT_EQ(joinPath("", ""), "");
}

TEST(Paths, ParentEndsAtTheRootOrDot) {
  struct {
    const char* in;
    const char* want;
  } rows[] = {
      {"C:\\a\\b", "C:\\a"}, {"C:\\a", "C:\\"},   {"C:\\", "C:\\"},  {"a", "."},
      {"a\\b\\", "a"},       {"..", "."},         {"..\\..", ".."},  {".", "."},
      {"\\\\s\\h\\x", "\\\\s\\h\\"}, {"\\\\s\\h\\", "\\\\s\\h\\"},
  };
  for (const auto& r : rows) EXPECT_EQ(parentPath(r.in), r.want) << r.in;
}

TEST(Paths, BaseName) {
  EXPECT_EQ(baseName("C:\\a\\Prefs.txt"), "Prefs.txt");
  EXPECT_EQ(baseName("a"), "a");
  EXPECT_EQ(baseName("C:\\"), "");
}

}  // namespace
}  // namespace pel
