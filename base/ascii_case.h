// Letter case of the 26 ASCII letters only, for names whose rules are that narrow: a path element
// compared as Windows compares the installer's own ASCII names, a file extension, the signer's
// order of file names. Every other byte, each byte of a UTF-8 sequence included, is left as it
// is. (A rule that needs Unicode case, as for process names, does not belong here.)
#pragma once

#include <string_view>

namespace pel {

constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `a` and `b` differ at most in the case of ASCII letters. (One copy for its many
// callers: the installer's code size is counted.)
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace pel
