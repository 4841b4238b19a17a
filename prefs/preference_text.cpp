#include "prefs/preference_text.h"

#include <utility>

#include "base/utf.h"

namespace pel {
namespace {

std::string encodeUtf16(std::string_view byteOrderMark, bool bigEndian, std::string_view text) {
  const std::u16string units = utf8ToUtf16(text);
  std::string out;
  out.reserve(byteOrderMark.size() + 2 * units.size());
  out.append(byteOrderMark);
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    if (bigEndian) {
      out.push_back(high);
      out.push_back(low);
    } else {
      out.push_back(low);
      out.push_back(high);
    }
  }
  return out;
}

std::u16string readUnits(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(
        static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
  }
  return units;
}

}  // namespace

decodedPreferences preferenceText(std::string_view data) {
  // Only the first two bytes decide: a UTF-8 mark (or anything else) is plain text, and FF FE 00 00
  // is UTF-16 starting with U+0000, not UTF-32.
  const bool littleEndian = data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE';
  const bool bigEndian =
      !littleEndian && data.size() >= 2 && data[0] == '\xFE' && data[1] == '\xFF';
  if (!littleEndian && !bigEndian) {
    return {std::string(data), [](std::string_view text) { return std::string(text); }, true};
  }
  if (data.size() % 2 != 0) return {{}, nullptr, false};

  std::string text = utf16ToUtf8(readUnits(data.substr(2), bigEndian));
  std::function<std::string(std::string_view)> encode =
      [byteOrderMark = std::string(data.substr(0, 2)), bigEndian](std::string_view edited) {
        return encodeUtf16(byteOrderMark, bigEndian, edited);
      };
  // An unpaired surrogate came out as U+FFFD and would be written back as FD FF; refusing such a
  // file keeps us from altering bytes we never meant to edit.
  const bool ok = encode(text) == data;
  return {std::move(text), std::move(encode), ok};
}

}  // namespace pel
