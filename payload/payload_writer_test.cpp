/*
 * Checks what the packer writes and what it refuses. Each test builds a list of entries, encodes
 * it with the rules enforced or ignored, and compares the bytes, the result or the error text. The
 * refusal tests start from requiredEntries(), which passes the rules, and alter it, so that the
 * message can be put down to the alteration. One test hands the compressed result to the reader,
 * which ties both halves of the format together.
 */
#include "payload/payload_writer.h"

#include <gtest/gtest.h>

#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/payload_reader.h"
#include "payload/test/payload_test_cases.h"

namespace pel {
namespace {

TEST(PayloadWriter, LayoutOfOneEntry) {
  std::vector<payloadEntry> entries = {{"ab", "xyz", std::nullopt}};
  std::string c = encodeContainer(entries, payloadRules::ignore).value();
  sha256Digest digest = sha256Hasher().digest("xyz").value();
  // The length 18 is spelled out because the literal holds zero bytes, and a plain C string would
  // end at the first. It counts the 4-byte magic, then entry count 1, name length 2 and data
  // length 3 in 4 bytes each, low byte first, and the 2 bytes of the name.
  std::string want = std::string("PLM3\x01\0\0\0\x02\0\0\0\x03\0\0\0ab", 18) +
                     std::string(digest.begin(), digest.end()) + "xyz";
  EXPECT_EQ(c, want);
  // The expected bytes above come from the hasher itself, so a fixed digest is needed to pin down
  // its result too.
  EXPECT_EQ(digestHex(digest), "3608bca1e44ea6c4d268eb6db02260269892c0b42b86bbf1e77a6fa16c3c9282");
}

TEST(PayloadWriter, SameInputSameBytesAndTheReaderTakesThem) {
  std::vector<payloadEntry> entries = requiredEntries();
  std::string a = compressPayload(encodeContainer(entries, payloadRules::enforce).value()).value();
  std::string b = compressPayload(encodeContainer(entries, payloadRules::enforce).value()).value();
  EXPECT_EQ(a, b);
  memorySink sink("C:\\t");
  EXPECT_FALSE(readPayload(a, "C:\\t", sink));
  EXPECT_EQ(sink.written().size(), entries.size());
}

TEST(PayloadWriter, EnforcedRulesRefuseNamingTheEntry) {
  struct {
    const char* what;
    payloadEntry extra;
    std::string message;
  } rows[] = {
      {"invalid name", {"a//b", "", std::nullopt}, "安装包包含无效文件 a//b"},
      {"dot", {".", "", std::nullopt}, "安装包包含无效文件 ."},
      {"empty name", {"", "", std::nullopt}, "安装包包含无效文件 "},
      {"reserved character", {"a/b?.txt", "", std::nullopt}, "安装包包含无效文件 a/b?.txt"},
      {"trailing dot", {"dir./x", "", std::nullopt}, "安装包包含无效文件 dir./x"},
      {"device name", {"css/Con.txt", "", std::nullopt}, "安装包包含无效文件 css/Con.txt"},
      {"device name with a superscript",
       {"COM\xc2\xb9", "", std::nullopt},
       "安装包包含无效文件 COM\xc2\xb9"},
      {"device name, spaces, extension",
       {"nul .txt", "", std::nullopt},
       "安装包包含无效文件 nul .txt"},
      {"trailing space", {"js/a ", "", std::nullopt}, "安装包包含无效文件 js/a "},
      {"long name",
       {std::string(513, 'n'), "", std::nullopt},
       std::string(513, 'n') + "：安装包文件长度异常"},
      {"big data",
       {"big", std::string(payloadMaxDataLength + 1, 0), std::nullopt},
       "big：安装包文件长度异常"},
      {"same name", {"index.html", "", std::nullopt}, "安装包文件重复 index.html"},
      {"same name but case", {"INDEX.html", "", std::nullopt}, "安装包文件重复 INDEX.html"},
      {"file under a file but case",
       {"Host/Core.Generated.JSXBIN/x", "", std::nullopt},
       "安装包文件重复 Host/Core.Generated.JSXBIN/x"},
      {"file under a file", {"index.html/x", "", std::nullopt}, "安装包文件重复 index.html/x"},
      {"wrong digest", {"w", "data", sha256Digest{}}, "安装文件校验失败 w"},
  };
  for (auto& r : rows) {
    std::vector<payloadEntry> entries = requiredEntries();
    entries.push_back(r.extra);
    // The "big data" row also makes the whole container too large. It expects the entry's own
    // message, so the check of the entries has to come before the check of the container's size.
    EXPECT_EQ(encodeContainer(entries, payloadRules::enforce).err().message(), r.message) << r.what;
    EXPECT_TRUE(encodeContainer(entries, payloadRules::ignore).ok()) << r.what;
  }
}

TEST(PayloadWriter, LetterCaseBeyondAsciiClashesToo) {
  std::vector<payloadEntry> entries = requiredEntries();
  entries.push_back({"css/\xc3\xa9t\xc3\xa9.css", "", std::nullopt});  // été
  entries.push_back({"CSS/\xc3\x89T\xc3\x89.css", "", std::nullopt});  // ÉTÉ
  EXPECT_EQ(encodeContainer(entries, payloadRules::enforce).err().message(),
            "安装包文件重复 CSS/\xc3\x89T\xc3\x89.css");
  // The last accented letter now ends in byte 8A instead of 89, which shows that the comparison
  // folds case and does not lump accented letters together.
  entries.back().name = "CSS/\xc3\x89T\xc3\x8a.css";  // ÉTÊ is another name
  EXPECT_TRUE(encodeContainer(entries, payloadRules::enforce).ok());
}

TEST(PayloadWriter, EnforcedCountSizeAndRequiredEntries) {
  std::vector<payloadEntry> entries = requiredEntries();
  entries.pop_back();
  EXPECT_EQ(encodeContainer(entries, payloadRules::enforce).err().message(),
            "安装包文件数量异常：4 个文件，须为 5 到 128 个");
  entries = requiredEntries();
  entries.erase(entries.begin() + 3);
  // The filler brings the count back to five; without it the count rule would answer first and the
  // missing name would not be reported.
  entries.push_back({"other", "", std::nullopt});
  EXPECT_EQ(encodeContainer(entries, payloadRules::enforce).err().message(),
            "安装包缺少 js/panel.js");
  entries = requiredEntries();
  // What the container takes without the new entry's data: the present size, 8 bytes for the two
  // length fields, 3 for the name "big" and 32 for the digest. Data of limit minus this gives
  // exactly 8388608 bytes, the smallest size refused.
  size_t fixed = encodeContainer(entries, payloadRules::ignore).value().size() + 8 + 3 + 32;
  entries.push_back({"big", std::string(payloadInflatedLimit - fixed, 'b'), std::nullopt});
  EXPECT_EQ(encodeContainer(entries, payloadRules::enforce).err().message(),
            "安装包过大：8388608 字节，须小于 8388608 字节");
  entries.back().data.pop_back();
  EXPECT_TRUE(encodeContainer(entries, payloadRules::enforce).ok());
}

}  // namespace
}  // namespace pel
