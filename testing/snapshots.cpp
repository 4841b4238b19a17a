#include "testing/snapshots.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "testing/files.h"
#include "testing/fixture_failure.h"

namespace pel::test {

namespace {

void snapshotInto(const std::string& root, const std::string& relative, snapshot& out) {
  const std::string folder = relative.empty() ? root : joinPath(root, relative);
  for (const std::string& name : listNames(folder)) {
    const std::string child = relative.empty() ? name : relative + "\\" + name;
    const std::string full = joinPath(root, child);
    const DWORD attributes = GetFileAttributesW(longPath(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      out[child] = "other";
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      out[child] = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? "link" : "dir";
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) snapshotInto(root, child, out);
    } else {
      out[child] = "file:" + readFile(full).value_or("<unreadable>");
    }
  }
}

void metadataInto(const std::string& folder, const std::string& skip, snapshot& out) {
  WIN32_FIND_DATAW found{};
  uniqueFind search{FindFirstFileW(longPath(joinPath(folder, "*")).c_str(), &found)};
  if (!search) return;
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string path = joinPath(folder, narrow(name));
    if (path == skip) continue;
    out[path] = std::to_string(found.dwFileAttributes) + " " +
                std::to_string((uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow) + " " +
                std::to_string((uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) |
                               found.ftLastWriteTime.dwLowDateTime);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      metadataInto(path, skip, out);
  } while (FindNextFileW(search.get(), &found));
}

std::string hexBytes(const BYTE* data, size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

void snapshotKey(HKEY key, const std::string& relative, snapshot& out) {
  out[relative] = "key";
  DWORD maxName = 0;
  DWORD maxData = 0;
  DWORD maxSubKey = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr,
                                    nullptr, &maxName, &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) fixtureFailure("RegQueryInfoKeyW " + relative, status);
  std::vector<wchar_t> name(std::max(maxName, maxSubKey) + 2);
  std::vector<BYTE> data(maxData + 1);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) fixtureFailure("RegEnumValueW " + relative, status);
    out[relative + "|" + narrow(std::wstring_view(name.data(), nameLength))] =
        std::to_string(type) + ":" + hexBytes(data.data(), size);
  }
  std::vector<std::string> subKeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    status = RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) fixtureFailure("RegEnumKeyExW " + relative, status);
    subKeys.push_back(narrow(std::wstring_view(name.data(), nameLength)));
  }
  for (const std::string& subKey : subKeys) {
    const std::string child = relative.empty() ? subKey : relative + "\\" + subKey;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(key, widen(subKey).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
      out[child] = "unreadable key";
      continue;
    }
    uniqueKey owned{opened};
    snapshotKey(owned.get(), child, out);
  }
}

}  // namespace

snapshot snapshotFolder(const std::string& root) {
  snapshot out;
  snapshotInto(root, "", out);
  return out;
}

snapshot snapshotFolderMetadata(const std::string& root, const std::string& skip) {
  snapshot out;
  metadataInto(root, skip, out);
  return out;
}

snapshot snapshotRegistry(const std::string& path) {
  snapshot out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return out;
  uniqueKey owned{key};
  snapshotKey(owned.get(), "", out);
  return out;
}

std::string snapshotDifference(const snapshot& before, const snapshot& after) {
  auto shorten = [](const std::string& value) {
    return value.size() > 60 ? value.substr(0, 60) + "..." : value;
  };
  std::string text;
  for (const auto& [key, value] : before) {
    auto found = after.find(key);
    if (found == after.end()) {
      text += "- " + key + "\n";
    } else if (found->second != value) {
      text += "~ " + key + ": " + shorten(value) + " -> " + shorten(found->second) + "\n";
    }
  }
  for (const auto& [key, value] : after)
    if (!before.contains(key)) text += "+ " + key + "\n";
  return text;
}

}  // namespace pel::test
