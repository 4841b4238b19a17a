/*
 * Totals the files in a folder tree and deletes a registry key that holds nothing. The tree walk
 * is recursive: a helper hands each entry of one folder to a callback, which descends into real
 * subfolders and adds their totals to its own. Failures are silent, so an unlistable folder counts
 * as empty and an unreadable key stays.
 */
#include "bench/compare/bench_files.h"

#include <windows.h>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"

namespace pel {

namespace {

template <class F>
void forEachEntry(const std::string& folder, F visit) {
  WIN32_FIND_DATAW found;
  uniqueFind search{FindFirstFileW(widen(joinPath(folder, "*")).c_str(), &found)};
  if (!search) return;
  do {
    std::wstring_view name = found.cFileName;
    // Following "." would make the recursion in summarizeFolder endless.
    if (name == L"." || name == L"..") continue;
    visit(joinPath(folder, narrow(name)), found);
  } while (FindNextFileW(search.get(), &found));
}

// Junctions and directory links fail this test, and summarizeFolder then neither enters nor counts
// them.
bool isRealFolder(const WIN32_FIND_DATAW& found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

folderSummary summarizeFolder(const std::string& folder) {
  folderSummary summary;
  forEachEntry(folder, [&](const std::string& path, const WIN32_FIND_DATAW& found) {
    if (isRealFolder(found)) {
      folderSummary inner = summarizeFolder(path);
      summary.files += inner.files;
      summary.bytes += inner.bytes;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ++summary.files;
      // Widened before the shift: high 1 and low 5 give 4294967301 bytes.
      summary.bytes += (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    }
  });
  return summary;
}

void removeUserKeyIfEmpty(const std::string& subKey) {
  uniqueKey key;
  {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(subKey).c_str(), 0, KEY_READ, &opened) !=
        ERROR_SUCCESS)
      return;
    key = uniqueKey{opened};
  }
  DWORD subKeys = 0, values = 0;
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  key.reset();
  if (subKeys == 0 && values == 0) RegDeleteKeyW(HKEY_CURRENT_USER, widen(subKey).c_str());
}

}  // namespace pel
