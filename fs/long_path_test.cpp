#include "fs/long_path.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pel {
namespace {

TEST(ExtendedLengthPath, AbsolutePathsGetTheirCleanPrefixedFormOthersStayAsTheyAre) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Users\\a\\AppData\\Roaming", "\\\\?\\C:\\Users\\a\\AppData\\Roaming"},
      {"C:\\", "\\\\?\\C:\\"},
      // Windows would clean these itself; after "\\?\" it would take them literally.
      {"c:/Users//a/./b/../AppData/", "\\\\?\\c:\\Users\\a\\AppData"},
      {"C:\\..\\x", "\\\\?\\C:\\x"},
      {"\\\\server\\share\\folder\\file.txt", "\\\\?\\UNC\\server\\share\\folder\\file.txt"},
      {"//server/share/a/../b", "\\\\?\\UNC\\server\\share\\b"},
      // Not absolute: resolved against the current drive or folder, which only Windows knows.
      {"relative\\name", "relative\\name"},
      {"C:drive-relative", "C:drive-relative"},
      {"\\rooted", "\\rooted"},
      {"", ""},
      // Already in a form that Windows passes on as it stands.
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\x"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(extendedLengthPath(path), expected) << path;
}

}  // namespace
}  // namespace pel
