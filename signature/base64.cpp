/*
 * Turns bytes into base64 text and back. Encoding builds one unbroken string and then cuts it into
 * lines, so wrapping never affects the groups of four. Decoding strips white space first, so a
 * line break may fall even inside a group. No state is kept between calls.
 */
#include "signature/base64.h"

namespace pel {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Gives -1 for '=' too, so padding has to be recognised before this is called.
int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64Encode(std::string_view data, size_t lineLength, std::string_view lineEnd,
                         bool finalLineEnd) {
  std::string flat;
  for (size_t i = 0; i < data.size(); i += 3) {
    // The step through unsigned char keeps a byte of 0x80 or more from sign-extending over the
    // other bits of n.
    uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16;
    if (i + 1 < data.size())
      n |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
    if (i + 2 < data.size()) n |= static_cast<unsigned char>(data[i + 2]);
    flat += alphabet[(n >> 18) & 63];
    flat += alphabet[(n >> 12) & 63];
    // Missing input bytes become '='. The single byte "M" (0x4D) gives n = 0x4D0000, the indexes
    // 19 and 16, and so "TQ==".
    flat += i + 1 < data.size() ? alphabet[(n >> 6) & 63] : '=';
    flat += i + 2 < data.size() ? alphabet[n & 63] : '=';
  }
  if (lineLength == 0) return finalLineEnd ? flat + std::string(lineEnd) : flat;
  std::string out;
  for (size_t i = 0; i < flat.size(); i += lineLength) {
    if (i != 0) out += lineEnd;
    out += flat.substr(i, lineLength);
  }
  if (finalLineEnd) out += lineEnd;
  return out;
}

result<std::string> base64Decode(std::string_view text) {
  std::string flat = withoutSpace(text);
  // Whole groups from here on, so flat[i + k] below stays in range. Empty text passes and decodes
  // to nothing.
  if (flat.size() % 4 != 0) return newError("base64 长度无效");
  std::string out;
  for (size_t i = 0; i < flat.size(); i += 4) {
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = flat[i + k];
      // Padding counts only as the third or fourth character of the last group. Once one '=' is
      // seen, a later alphabet character fails the next branch, as in "TQ=A".
      if (c == '=' && i + 4 == flat.size() && k >= 2) {
        v[k] = 0;
        ++padding;
      } else if (padding != 0 || (v[k] = valueOf(c)) < 0) {
        return newError("base64 含有无效字符");
      }
    }
    uint32_t n = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                 (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    out += static_cast<char>((n >> 16) & 0xFF);
    // Each '=' drops one output byte: "TQ==" has padding 2 and yields just 0x4D.
    if (padding < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

std::string withoutSpace(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!isSpace(c)) out += c;
  return out;
}

}  // namespace pel
