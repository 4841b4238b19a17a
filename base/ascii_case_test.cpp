#include "base/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace pel {
namespace {

// The bytes beside the letters are where a folding by the 0x20 bit goes wrong: '@' and '`', '['
// and '{', and the continuation bytes of UTF-8 ("É" is C3 89, "é" C3 A9).
TEST(AsciiCase, FoldsTheTwentySixLettersAndNothingElse) {
  struct row {
    char c, lower, upper;
  };
  const row rows[] = {
      {'A', 'a', 'A'},          {'Z', 'z', 'Z'},          {'a', 'a', 'A'},
      {'z', 'z', 'Z'},          {'m', 'm', 'M'},          {'@', '@', '@'},
      {'[', '[', '['},          {'`', '`', '`'},          {'{', '{', '{'},
      {'_', '_', '_'},          {'0', '0', '0'},          {'\x89', '\x89', '\x89'},
      {'\xA9', '\xA9', '\xA9'}, {'\xC3', '\xC3', '\xC3'}, {'\0', '\0', '\0'},
  };
  for (const row& r : rows) {
    EXPECT_EQ(asciiLower(r.c), r.lower) << int(static_cast<unsigned char>(r.c));
    EXPECT_EQ(asciiUpper(r.c), r.upper) << int(static_cast<unsigned char>(r.c));
  }
}

TEST(AsciiCase, EqualityIgnoresOnlyTheCaseOfAsciiLetters) {
  struct row {
    std::string a, b;
    bool equal;
  };
  const row rows[] = {
      {"Prefs.TXT", "prefs.txt", true},
      {"C:\\Users\\A", "c:\\users\\a", true},
      {"", "", true},
      {"@", "`", false},
      {"[", "{", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: Windows folds them, an ASCII rule does not
      {"a", "ab", false},
      {"ab", "a", false},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
      {std::string("a\0b", 3), "a", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(equalsIgnoringAsciiCase(r.a, r.b), r.equal) << r.a << " / " << r.b;
    EXPECT_EQ(equalsIgnoringAsciiCase(r.b, r.a), r.equal) << r.b << " / " << r.a;
  }
}

}  // namespace
}  // namespace pel
