#include "prefs/preference_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pel {
namespace {

using namespace std::string_literals;

struct textCase {
  const char* name;
  std::string data;
  std::string text;
  bool ok;
  // What the returned encoder writes for the unedited text; absent when there must be no encoder.
  std::optional<std::string> reencoded;
};

TEST(PreferenceText, DecodesByByteOrderMarkAndRoundTrips) {
  const std::vector<textCase> cases = {
      {"empty", "", "", true, ""},
      {"one byte", "\xFF", "\xFF", true, "\xFF"},
      {"one byte FE", "\xFE", "\xFE", true, "\xFE"},
      {"plain with invalid bytes", "\xFF\x00\xC0\xFE"s, "\xFF\x00\xC0\xFE"s, true,
       "\xFF\x00\xC0\xFE"s},
      {"utf-8 mark stays in the text",
       "\xEF\xBB\xBF"
       "A\r\n",
       "\xEF\xBB\xBF"
       "A\r\n",
       true,
       "\xEF\xBB\xBF"
       "A\r\n"},
      {"little-endian mark only", "\xFF\xFE", "", true, "\xFF\xFE"},
      {"big-endian mark only", "\xFE\xFF", "", true, "\xFE\xFF"},
      {"little-endian odd length", "\xFF\xFE\x41", "", false, std::nullopt},
      {"big-endian odd length", "\xFE\xFF\x00\x41\x00"s, "", false, std::nullopt},
      {"surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80", true,
       "\xFF\xFE\x3D\xD8\x00\xDE"s},
      {"high surrogate before A", "\xFF\xFE\x00\xD8\x41\x00"s,
       "\xEF\xBF\xBD"
       "A",
       false, "\xFF\xFE\xFD\xFF\x41\x00"s},
      {"high surrogate at end", "\xFF\xFE\x41\x00\x00\xD8"s, "A\xEF\xBF\xBD", false,
       "\xFF\xFE\x41\x00\xFD\xFF"s},
      {"lone low surrogate big-endian", "\xFE\xFF\xDC\x00"s, "\xEF\xBF\xBD", false,
       "\xFE\xFF\xFF\xFD"},
      {"big-endian CRLF", "\xFE\xFF\x00\x41\x00\x0D\x00\x0A"s, "A\r\n", true,
       "\xFE\xFF\x00\x41\x00\x0D\x00\x0A"s},
      {"little-endian CRLF", "\xFF\xFE\x41\x00\x0D\x00\x0A\x00"s, "A\r\n", true,
       "\xFF\xFE\x41\x00\x0D\x00\x0A\x00"s},
      {"UTF-32 mark is UTF-16 with U+0000", "\xFF\xFE\x00\x00"s, "\0"s, true, "\xFF\xFE\x00\x00"s},
      {"little-endian non-ASCII", "\xFF\xFE\xE9\x00\xAC\x20"s, "\xC3\xA9\xE2\x82\xAC", true,
       "\xFF\xFE\xE9\x00\xAC\x20"s},
  };
  for (const textCase& c : cases) {
    SCOPED_TRACE(c.name);
    const decodedPreferences decoded = preferenceText(c.data);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.ok, c.ok);
    ASSERT_EQ(static_cast<bool>(decoded.encode), c.reencoded.has_value());
    if (decoded.encode) {
      EXPECT_EQ(decoded.encode(decoded.text), *c.reencoded);
    }
  }
}

TEST(PreferenceText, EncoderWritesEditedTextInTheFileOrder) {
  const std::string edited = "\xC3\xA9\xF0\x9F\x98\x80\r\n\xC0";  // é, U+1F600, CRLF, a bad byte
  const decodedPreferences little = preferenceText("\xFF\xFE\x41\x00"s);
  ASSERT_TRUE(little.ok);
  EXPECT_EQ(little.encode(edited), "\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE\x0D\x00\x0A\x00\xFD\xFF"s);
  const decodedPreferences big = preferenceText("\xFE\xFF\x00\x41"s);
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.encode(edited), "\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00\x00\x0D\x00\x0A\xFF\xFD"s);
  const decodedPreferences plain = preferenceText("A");
  EXPECT_EQ(plain.encode(edited), edited);
}

}  // namespace
}  // namespace pel
