// Base64 as signatures.xml writes it: wrapped lines, and any white space allowed on reading.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

// `data` in base64, a line end after every `lineLength` characters (0: one line) and, when
// `finalLineEnd`, after the last line too.
std::string base64Encode(std::string_view data, size_t lineLength = 0,
                         std::string_view lineEnd = "\r\n", bool finalLineEnd = false);
// Skips white space; refuses any other character outside the alphabet and bad padding.
result<std::string> base64Decode(std::string_view text);
// `text` without its white space.
std::string withoutSpace(std::string_view text);

}  // namespace pel
