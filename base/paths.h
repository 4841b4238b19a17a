// Lexical Windows path handling on UTF-8 strings. Nothing here touches the file system, so it
// builds and is tested natively as well. Both "\" and "/" are separators on input; results use
// "\" only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pel {

// The volume at the front of a path: "C:" for a drive, "\\server\share" for a UNC path, "" else.
std::string_view volumeName(std::string_view path);
// Collapses repeated separators, drops "." elements, resolves ".." against the element before
// it (a ".." at a root is dropped, a leading ".." of a relative path stays) and keeps the
// volume. An empty result is ".".
std::string cleanPath(std::string_view path);
// Joins the non-empty parts with "\" and cleans the result; no parts at all give "".
std::string joinPath(std::initializer_list<std::string_view> parts);
template <class... P>
std::string joinPath(std::string_view first, const P&... rest) {
  return joinPath({first, std::string_view(rest)...});
}
// The path without its last element, cleaned. The parent of a root is that root, the parent of
// a single relative name (or of "..") is ".".
std::string parentPath(std::string_view path);
// The last element of the cleaned path ("" for a root).
std::string baseName(std::string_view path);
// True for a path that names one place whatever the current drive and folder: a drive letter,
// ":" and a separator ("C:\..."), or a UNC path with a server and a share ("\\server\share...").
// "foo", "\foo" (the current drive's root) and "C:foo" (drive C's current folder) are not. Nor
// are "\\?\..." and "\\.\...": they switch off the system's own path parsing, which the
// lexical handling here stands in for, and reach devices as readily as folders.
bool isAbsolutePath(std::string_view path);

}  // namespace pel
