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
  calls.findFirstFile = [isFolder, real = calls.findFirstFile](const wchar_t* pattern,
                                                               WIN32_FIND_DATAW* data) -> HANDLE {
    const std::wstring_view whole = pattern;
    const size_t cut = whole.rfind(L'\\');
    if (cut != std::wstring_view::npos && isFolder(whole.substr(0, cut))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    return real(pattern, data);
  };
  calls.getLongPathName = [isFolder, real = calls.getLongPathName](
                              const wchar_t* path, wchar_t* longPath, DWORD length) -> DWORD {
    // Any path through the folder, or to it: the call lists the parent of every element.
    for (std::wstring_view rest = path;;) {
      const size_t cut = rest.rfind(L'\\');
      if (cut == std::wstring_view::npos || cut == 0) break;
      rest = rest.substr(0, cut);
      if (isFolder(rest)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
      }
    }
    return real(path, longPath, length);
  };
  return calls;
}

}  // namespace pel::test
