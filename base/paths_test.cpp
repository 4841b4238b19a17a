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
      {"C:\\a\\b", "C:\\a"},
      {"C:\\a", "C:\\"},
      {"C:\\", "C:\\"},
      {"a", "."},
      {"a\\b\\", "a"},
      {"..", "."},
      {"..\\..", ".."},
      {".", "."},
      {"\\\\s\\h\\x", "\\\\s\\h\\"},
      {"\\\\s\\h\\", "\\\\s\\h\\"},
  };
  for (const auto& r : rows) EXPECT_EQ(parentPath(r.in), r.want) << r.in;
}

TEST(Paths, BaseName) {
  EXPECT_EQ(baseName("C:\\a\\Prefs.txt"), "Prefs.txt");
  EXPECT_EQ(baseName("a"), "a");
  EXPECT_EQ(baseName("C:\\"), "");
}

TEST(Paths, AbsoluteMeansADriveRootOrAShare) {
  struct {
    const char* path;
    bool absolute;
  } rows[] = {
      {"C:\\Users\\me\\AppData\\Roaming", true},
      {"c:/users/me", true},
      {"Z:\\", true},
      {"\\\\server\\share", true},
      {"\\\\server\\share\\profiles\\me", true},
      {"//server/share/me", true},
      {"", false},
      {"foo", false},
      {"foo\\bar", false},
      {".\\foo", false},
      {"..\\foo", false},
      {"\\foo", false},  // the root of whatever drive is current
      {"/foo", false},
      {"C:", false},  // drive C's current folder
      {"C:foo", false},
      {"C:..\\foo", false},
      {"1:\\foo", false},
      {"\\\\server", false},
      {"\\\\server\\", false},
      {"\\\\\\share", false},
      {"\\\\?\\C:\\Users\\me", false},
      {"\\\\?\\UNC\\server\\share", false},
      {"\\\\.\\C:\\Users\\me", false},
      {"\\??\\C:\\Users\\me", false},
  };
  for (const auto& r : rows) EXPECT_EQ(isAbsolutePath(r.path), r.absolute) << r.path;
}

}  // namespace
}  // namespace pel
