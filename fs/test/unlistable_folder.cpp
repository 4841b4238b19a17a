/*
 * Simulates a denied listing by replacing one entry, findFirstFile, in a copy of the real system
 * calls. The replacement compares the folder part of each search pattern with the given folders,
 * both brought into the same form by comparable, and either fails or passes the search on.
 */
#include "fs/test/unlistable_folder.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "base/paths.h"
#include "base/utf.h"

namespace pel::test {

namespace {

// The path as a plain absolute path: no "\\?\" prefix and no separator at its end.
std::wstring comparable(std::wstring_view path) {
  // Seven of the eight prefix characters go: `\\?\UNC\filer\home` becomes `\filer\home`, and the
  // insert below restores the second backslash. This test must come first, since the shorter
  // prefix matches such a path too.
  if (path.starts_with(L"\\\\?\\UNC\\"))
    path.remove_prefix(7);
  else if (path.starts_with(L"\\\\?\\"))
    path.remove_prefix(4);
  std::wstring text(path);
  if (text.starts_with(L"\\") && !text.starts_with(L"\\\\")) text.insert(0, L"\\");
  while (!text.empty() && text.back() == L'\\') text.pop_back();
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  return text;
}

}  // namespace

win32::systemCalls withUnlistableFolder(const std::vector<std::string>& forms) {
  std::vector<std::wstring> folders;
  for (const std::string& form : forms) folders.push_back(comparable(widen(cleanPath(form))));
  auto isFolder = [folders](std::wstring_view path) {
    return std::find(folders.begin(), folders.end(), comparable(path)) != folders.end();
  };
  win32::systemCalls calls = win32::realSystemCalls();
  // `real` copies the function before the assignment overwrites it.
  calls.findFirstFile = [isFolder, real = calls.findFirstFile](const wchar_t* pattern,
                                                               WIN32_FIND_DATAW* data) -> HANDLE {
    const std::wstring_view whole = pattern;
    // For `C:\*` the rest is `C:`, which is also what comparable makes of the folder `C:\`.
    const size_t cut = whole.rfind(L'\\');
    if (cut != std::wstring_view::npos && isFolder(whole.substr(0, cut))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return real(pattern, data);
  };
  return calls;
}

std::vector<std::string> ancestorsOf(const std::string& path) {
  std::vector<std::string> ancestors;
  // A root is its own parent. The loop condition gives an empty list for a `path` that is a root;
  // the break ends any other walk once the root is added, which would otherwise repeat for ever.
  for (std::string parent = parentPath(path); parent != path; parent = parentPath(parent)) {
    ancestors.insert(ancestors.begin(), parent);
    if (parentPath(parent) == parent) break;
  }
  return ancestors;
}

}  // namespace pel::test
