#include "payload/payload_name.h"

#include <gtest/gtest.h>

#include "payload/file_name_case.h"

namespace pel {
namespace {

TEST(EntryName, Table) {
  // valid: the reader's rule; packable: the packer's (and the in-memory file system's) rule.
  struct {
    std::string name;
    bool valid, packable;
  } rows[] = {
      {"a", true, true},
      {"a/b/c.txt", true, true},
      {"with space/file name.txt", true, true},
      {" leading space", true, true},
      {"中文/文件.txt", true, true},
      {"\xef\xbf\xbd", true, true},  // U+FFFD itself is valid UTF-8
      {".", true, false},            // the target itself: refused later, by the exclusive create
      {".hidden/a", true, true},
      {"a.b.c", true, true},
      {"", false, false},
      {"/a", false, false},
      {"a/", false, false},
      {"a//b", false, false},
      {"./a", false, false},
      {"a/.", false, false},
      {"a/../b", false, false},
      {"..", false, false},
      {"../a", false, false},
      {"a\\b", false, false},
      {"C:x", false, false},
      {"a:b/c", false, false},
      {"bad\xff", false, false},
      {"\xc0\xaf", false, false},      // overlong "/"
      {"\xed\xa0\x80", false, false},  // a surrogate
      {"\xe4\xb8", false, false},      // cut short
      // Characters that Windows cannot hold: the reader leaves them to the file system.
      {std::string("a\0b", 3), true, false},
      {"tab\there", true, false},
      {"a?b", true, false},
      {"a*", true, false},
      {"x/<y>", true, false},
      {"say \"hi\"", true, false},
      {"a|b", true, false},
      // Trailing dots and spaces: Windows would write these under a shorter name.
      {"a.", false, false},
      {"a ", false, false},
      {"...", false, false},
      {"b/c.", false, false},
      {"d./x", false, false},
      {"index.html.", false, false},
      {"dir /x", false, false},
      // Device names, in any ASCII case, alone or with an extension, anywhere in the name.
      {"NUL", false, false},
      {"nul.txt", false, false},
      {"Nul.tar.gz", false, false},
      {"x/NUL/y", false, false},
      {"con", false, false},
      {"CON.txt", false, false},
      {"PRN.html", false, false},
      {"AUX", false, false},
      {"aux.js", false, false},
      {"COM0", false, false},
      {"COM1.js", false, false},
      {"com9", false, false},
      {"LPT0", false, false},
      {"LPT1", false, false},
      {"lpt9.x", false, false},
      {"COM\xc2\xb9", false, false},      // COM¹
      {"com\xc2\xb2.txt", false, false},  // com².txt
      {"LPT\xc2\xb3", false, false},      // LPT³
      {"LPT\xc2\xb2.x", false, false},    // LPT².x
      {"CONIN$", false, false},
      {"conout$", false, false},
      {"Conin$.log", false, false},
      {"nul .txt", false, false},  // Windows 10 drops the spaces before the extension too
      {"CON  .a.b", false, false},
      // Names that only look like devices.
      {"CONSOLE", true, true},
      {"con_x", true, true},
      {"nul-file.txt", true, true},
      {"COM", true, true},
      {"COM10", true, true},
      {"LPTX", true, true},
      {"COM\xc2\xb9x", true, true},     // COM¹x
      {"COM\xc2\xb4", true, true},      // COM´: not a superscript digit
      {"LPT\xe2\x81\xb4", true, true},  // LPT⁴: only ¹ ² ³ count
      {"CONIN", true, true},
      {"x.nul", true, true},
      {" nul", true, true},
      {"a/CONOUT$x/b", true, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(isValidEntryName(r.name), r.valid) << r.name;
    EXPECT_EQ(isPackableEntryName(r.name), r.packable) << r.name;
  }
}

TEST(FileNameKey, FoldsLetterCaseAsWindowsFileNames) {
  struct {
    std::string a, b;
    bool same;
  } rows[] = {
      {"Index.HTML", "index.html", true},
      {"CSXS/Manifest.xml", "csxs/manifest.XML", true},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", true},  // Été, éTÉ
      {"\xce\xa3", "\xcf\x83", true},                    // Σ, σ
      {"\xcf\x82", "\xcf\x83", true},                    // ς, σ: both upper-case to Σ
      {"\xd0\x96", "\xd0\xb6", true},                    // Ж, ж
      {"\xc4\xb1", "I", true},                           // dotless ı upper-cases to I
      {"\xc5\xbf", "s", true},                           // long ſ upper-cases to S
      {"\xe2\x84\xaa", "k", true},                       // Kelvin sign K: taken as K
      {"\xef\xbd\x81", "\xef\xbc\xa1", true},            // fullwidth ａ, Ａ
      {"\xc3\x9f", "ss", false},                         // ß has no one-letter upper case
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", false},   // 𐐀, 𐐨: beyond the BMP
      {"\xe6\x96\x87", "\xe6\x96\x87", true},            // 文
      {"a", "b", false},
      {"a/b", "a\\b", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(fileNameKey(r.a) == fileNameKey(r.b), r.same) << r.a << " / " << r.b;
  // Bytes that are not UTF-8 become U+FFFD, as on their way to a Win32 call.
  EXPECT_EQ(fileNameKey("A\xff"), "a\xef\xbf\xbd");
}

}  // namespace
}  // namespace pel
