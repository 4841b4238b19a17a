// Host preference files are plain bytes (UTF-8, with or without a byte-order mark) or UTF-16 with
// a byte-order mark in either byte order. The rewrite edits them as UTF-8 text and must write back
// every byte it did not edit exactly as it was read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pel {

struct decodedPreferences {
  // UTF-8 for a UTF-16 file (without its byte-order mark); the bytes unchanged for any other file.
  std::string text;
  // File contents to write for an edited text, in the file's own encoding and byte order.
  // Empty when the file was refused outright (UTF-16 of odd length).
  std::function<std::string(std::string_view)> encode;
  // False when the file must be left alone: odd-length UTF-16, or UTF-16 that would not come back
  // byte for byte from a decode and encode (an unpaired surrogate).
  bool ok = false;
};

// Decodes the whole contents of one preference file. Never fails for plain input; an unedited
// text of a result with `ok` set always encodes to `data` again.
[[nodiscard]] decodedPreferences preferenceText(std::string_view data);

}  // namespace pel
