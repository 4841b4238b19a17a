#include "prefs/preference_text.h"

#include <utility>

#include "base/utf.h"

namespace pel {
namespace {

// Preference files reach 20,000,000 bytes: everything below works in one pass over the bytes,
// sizes its output before writing it, and builds no array of code units in between.

// Calls put(unit) for the UTF-16 code units of `text` read as UTF-8, a byte outside any valid
// sequence counting as U+FFFD.
template <class F>
void forEachUnit(std::string_view text, F&& put) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = decodeUtf8(text, pos);
    if (c < 0x10000) {
      put(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (c >> 10)));
      put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
}

char16_t unitAt(std::string_view bytes, size_t index, bool bigEndian) {
  const auto first = static_cast<unsigned char>(bytes[2 * index]);
  const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
  return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
}

// Calls put(c) for the characters of the UTF-16 units in `bytes` (an even number of bytes): a
// surrogate pair is one character, every other surrogate U+FFFD, and the unit after an unpaired
// high surrogate is read on its own.
template <class F>
void forEachCharacter(std::string_view bytes, bool bigEndian, F&& put) {
  const size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    const char32_t unit = unitAt(bytes, i, bigEndian);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t next = unitAt(bytes, i + 1, bigEndian);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        put(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    put(unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
  }
}

size_t utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

std::string decodeUtf16(std::string_view units, bool bigEndian) {
  size_t length = 0;
  forEachCharacter(units, bigEndian, [&](char32_t c) { length += utf8Length(c); });
  std::string text;
  text.reserve(length);
  forEachCharacter(units, bigEndian, [&](char32_t c) { appendUtf8(text, c); });
  return text;
}

void putUnit(std::string& out, char16_t unit, bool bigEndian) {
  const char low = static_cast<char>(unit & 0xFF);
  const char high = static_cast<char>(unit >> 8);
  out.push_back(bigEndian ? high : low);
  out.push_back(bigEndian ? low : high);
}

std::string encodeUtf16(std::string_view byteOrderMark, bool bigEndian, std::string_view text) {
  size_t units = 0;
  forEachUnit(text, [&](char16_t) { ++units; });
  std::string out;
  out.reserve(byteOrderMark.size() + 2 * units);
  out.append(byteOrderMark);
  forEachUnit(text, [&](char16_t unit) { putUnit(out, unit, bigEndian); });
  return out;
}

// Whether encoding `text` after the byte-order mark gives `data` again: the round trip, compared
// unit by unit instead of through a second copy of the file.
bool encodesBackTo(std::string_view text, bool bigEndian, std::string_view data) {
  std::string_view rest = data.substr(2);
  bool same = true;
  size_t at = 0;
  forEachUnit(text, [&](char16_t unit) {
    if (!same) return;
    if (2 * at + 1 >= rest.size() || unitAt(rest, at, bigEndian) != unit) same = false;
    ++at;
  });
  return same && 2 * at == rest.size();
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

  std::string text = decodeUtf16(data.substr(2), bigEndian);
  std::function<std::string(std::string_view)> encode =
      [byteOrderMark = std::string(data.substr(0, 2)), bigEndian](std::string_view edited) {
        return encodeUtf16(byteOrderMark, bigEndian, edited);
      };
  // An unpaired surrogate came out as U+FFFD and would be written back as FD FF; refusing such a
  // file keeps us from altering bytes we never meant to edit.
  const bool ok = encodesBackTo(text, bigEndian, data);
  return {std::move(text), std::move(encode), ok};
}

}  // namespace pel
