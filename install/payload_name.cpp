#include "install/payload_name.h"

#include "base/utf.h"

namespace pel {

namespace {

bool isValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = decodeUtf8(text, pos);
    // The decoder turns every invalid byte into U+FFFD and steps one byte; a real U+FFFD takes
    // three bytes.
    if (c == U'\uFFFD' && pos - start != 3) return false;
  }
  return true;
}

}  // namespace

bool isValidEntryName(std::string_view name) {
  if (!isValidUtf8(name)) return false;
  if (name.find_first_of("\\:") != std::string_view::npos) return false;
  // "." alone names the target folder itself; it passes here and fails at the exclusive create.
  if (name == ".") return true;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view element =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (element.empty() || element == "." || element == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace pel
