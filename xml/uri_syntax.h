// The character classes and grammar of URIs (RFC 3986) that the signature's names and
// namespaces are written in.
#pragma once

#include <string_view>

namespace pel {

// ALPHA / DIGIT / "-" / "." / "_" / "~"
bool isUnreserved(char c);
// The value of a hexadecimal digit, -1 for anything else.
int hexValue(char c);
// True for an absolute URI: a scheme, ":", and the rest in the URI grammar, fragment allowed.
// Canonical XML has no answer for a namespace URI that is relative (or no URI at all).
bool isAbsoluteUri(std::string_view uri);

}  // namespace pel
