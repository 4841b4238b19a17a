/*
 * Checks the URI conversion in both directions, the listing order on real files in a scratch
 * folder, and the names that signing accepts or refuses.
 */
#include "signature/package_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "signature/test/signature_test_support.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

TEST(PackageFiles, UrisRoundTripAndBadOnesAreRefused) {
  struct {
    const char* name;
    const char* uri;
  } rows[] = {
      {"a b/x&y.txt", "a%20b/x%26y.txt"}, {"100%.txt", "100%25.txt"},
      {"q'uote.txt", "q%27uote.txt"},     {"Az09-._~", "Az09-._~"},
      {"c+c[1].txt", "c%2bc%5b1%5d.txt"}, {"caf\xC3\xA9", "caf%c3%a9"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(uriOf(r.name), r.uri);
    result<std::string> back = nameOfUri(r.uri);
    ASSERT_TRUE(back.ok()) << r.uri;
    EXPECT_EQ(back.value(), r.name);
  }
  EXPECT_EQ(nameOfUri("A%2B%5B").value(), "A+[");  // upper-case escapes too
  // The escaped cases "%2e%2e/a", "a%5cb" and "a%00" pass only if the elements are checked after
  // decoding.
  for (const char* bad : {"", "/etc/passwd", "a//b", "a/", "./a", "../a", "a/../b", "%2e%2e/a",
                          "a%2", "a%zz", "http://x/a", "#PackageContents", "a?b", "a%5cb", "a%00"})
    EXPECT_FALSE(nameOfUri(bad).ok()) << bad;
}

TEST(PackageFiles, ListsFolderByFolderInWindowsOrder) {
  scratchFolder work;
  // "aB" and "ab" must become two files, so this needs a file system that tells letter case apart.
  for (const char* name : {"b.txt", "a b.txt", "a/z.txt", "a.txt", "_x", "[y", "B2", "ab", "aB",
                           "d/e/f/g", "d/e.txt", "d/E2"})
    writeBytes(work.path() / name, "x");
  // A folder without files must leave no trace in the list.
  fs::create_directories(work.path() / "empty");
  result<std::vector<std::string>> files = filesBelow(work.path());
  ASSERT_TRUE(files.ok()) << files.err().message();
  // "b.txt" precedes "B2" since "." (0x2E) is below "2" (0x32), and "[" (0x5B) precedes "_"
  // (0x5F), both after the upper-case letters.
  std::vector<std::string> expected = {"a/z.txt", "a b.txt", "a.txt",   "aB",   "ab", "b.txt",
                                       "B2",      "d/e/f/g", "d/e.txt", "d/E2", "[y", "_x"};
  EXPECT_EQ(files.value(), expected);
}

TEST(PackageFiles, SignableNames) {
  for (const char* good : {"a b", "100%", "q'uote", "#+,;=@[]^`{}~!$&()"})
    EXPECT_TRUE(isSignableElement(good)) << good;
  for (const char* bad : {"", "caf\xC3\xA9", "a\tb", "a\x7F", "a:b", "a*b", "a?b", "a\"b", "a<b",
                          "a>b", "a|b", "a\\b"})
    EXPECT_FALSE(isSignableElement(bad)) << bad;
  EXPECT_TRUE(isSignableName("a b/x&y.txt"));
  // One bad element in the middle is enough to refuse the whole name.
  EXPECT_FALSE(isSignableName("a b/caf\xC3\xA9/x.txt"));
}

}  // namespace
}  // namespace pel
