// The files a package signature lists, their order, and their URIs in the manifest.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pel {

// Every regular file below `folder`, named by its "/"-separated relative path, in the order the
// reference signer lists them: each folder's entries by name compared as Windows sorts them
// (ASCII letters as upper case, then byte order), a folder's files in place of the folder's
// name. Folders themselves are not listed. Links and other special files are refused.
result<std::vector<std::string>> filesBelow(const std::filesystem::path& folder);

// True when the reference signer's order puts `a` before `b`, two names in one folder.
bool listedBefore(std::string_view a, std::string_view b);

// True for a name element the signature can carry: printable ASCII, none of \ : * ? " < > |
// (which no Windows file name holds). The host refuses a package with any other name, written
// as UTF-8 or percent-encoded alike.
bool isSignableElement(std::string_view element);

// True when every "/"-separated element of `name` is signable.
bool isSignableName(std::string_view name);

// The manifest URI of a file name: letters, digits and - . _ ~ as they are, "/" between
// elements, every other byte as %xx (lower-case hex, as the reference signer writes it).
std::string uriOf(std::string_view name);
// The file name of a manifest URI (%xx in either case). Refuses an absolute URI, a fragment or
// query, bad escapes, and a name with an empty, "." or ".." element or a "\".
result<std::string> nameOfUri(std::string_view uri);

}  // namespace pel
