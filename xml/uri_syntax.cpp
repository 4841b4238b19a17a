#include "xml/uri_syntax.h"

namespace pel {

namespace {

bool isAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isSubDelimiter(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Skips the characters of `text` from `pos` that are unreserved, sub-delimiters, %xx or one of
// `extra`; false at a bad %xx.
bool skipChars(std::string_view text, size_t& pos, std::string_view extra) {
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '%') {
      if (pos + 2 >= text.size() || hexValue(text[pos + 1]) < 0 || hexValue(text[pos + 2]) < 0)
        return false;
      pos += 3;
    } else if (isUnreserved(c) || isSubDelimiter(c) || extra.find(c) != std::string_view::npos) {
      ++pos;
    } else {
      break;
    }
  }
  return true;
}

// authority = [ userinfo "@" ] host [ ":" port ], up to the path.
bool isAuthority(std::string_view authority) {
  size_t at = authority.rfind('@');
  size_t pos = 0;
  if (at != std::string_view::npos) {
    if (!skipChars(authority, pos, ":") || pos != at) return false;
    pos = at + 1;
  }
  if (pos < authority.size() && authority[pos] == '[') {
    // An IPv6 literal: hex digits, ":" and "." in brackets (an IPvFuture is refused).
    size_t close = authority.find(']', pos);
    if (close == std::string_view::npos || close == pos + 1) return false;
    for (size_t i = pos + 1; i < close; ++i)
      if (hexValue(authority[i]) < 0 && authority[i] != ':' && authority[i] != '.') return false;
    pos = close + 1;
  } else if (!skipChars(authority, pos, "")) {
    return false;
  }
  if (pos < authority.size() && authority[pos] == ':') {
    ++pos;
    while (pos < authority.size() && isDigit(authority[pos])) ++pos;
  }
  return pos == authority.size();
}

}  // namespace

bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAbsoluteUri(std::string_view uri) {
  size_t colon = uri.find(':');
  if (colon == 0 || colon == std::string_view::npos || !isAlpha(uri[0])) return false;
  for (char c : uri.substr(0, colon))
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  std::string_view rest = uri.substr(colon + 1);
  size_t pos = 0;
  if (rest.starts_with("//")) {
    size_t end = rest.find_first_of("/?#", 2);
    if (end == std::string_view::npos) end = rest.size();
    if (!isAuthority(rest.substr(2, end - 2))) return false;
    pos = end;
  }
  // The path's segments, then the query and the fragment, each a "?" or "#" away.
  if (!skipChars(rest, pos, ":@/")) return false;
  if (pos < rest.size() && rest[pos] == '?') {
    ++pos;
    if (!skipChars(rest, pos, ":@/?")) return false;
  }
  if (pos < rest.size() && rest[pos] == '#') {
    ++pos;
    if (!skipChars(rest, pos, ":@/?")) return false;
  }
  return pos == rest.size();
}

}  // namespace pel
