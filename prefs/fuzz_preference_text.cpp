// libFuzzer target: the preference text codec, and the UTF-8 decoder beneath it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf.h"
#include "prefs/preference_text.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Every character the decoder accepts must be the shortest form of itself, and every rejection
// must consume exactly one byte.
void checkUtf8Decoder(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t start = pos;
    const char32_t c = pel::decodeUtf8(bytes, pos);
    check(pos > start && pos - start <= 4);
    std::string again;
    pel::appendUtf8(again, c);
    const bool replaced = c == 0xFFFD && pos - start == 1;
    if (!replaced) check(again == bytes.substr(start, pos - start));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkUtf8Decoder(input);

  const pel::decodedPreferences decoded = pel::preferenceText(input);
  const bool utf16 =
      size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  if (!utf16) {
    check(decoded.ok && decoded.encode && decoded.text == input);
    check(decoded.encode(decoded.text) == input);
    return 0;
  }
  if (!decoded.encode) {
    check(!decoded.ok && decoded.text.empty() && size % 2 == 1);
    return 0;
  }
  check(size % 2 == 0);
  const std::string written = decoded.encode(decoded.text);
  // The round trip is the whole test of `ok`: an unedited text must come back byte for byte.
  check(decoded.ok == (written == input));
  check(written.size() == size && written.substr(0, 2) == input.substr(0, 2));
  // Text decoded from UTF-16 is always well-formed UTF-8.
  check(pel::utf16ToUtf8(pel::utf8ToUtf16(decoded.text)) == decoded.text);
  return 0;
}
