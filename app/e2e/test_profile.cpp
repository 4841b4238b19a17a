/*
 * Gives the end-to-end tests a disposable place to work and undoes what they change. The file
 * helpers build on each other: writeFile makes missing folders through makeFolders, and tempFolder
 * clears its tree through removeAll, which walks it with namesIn. The registry classes first
 * record the present state and later write it back or delete what was absent, so recording must
 * come before the change. Failures are reported by return values or an empty state, not by
 * exceptions of their own.
 */
#include "app/e2e/test_profile.h"

#include <algorithm>
#include <atomic>

#include "base/handles.h"

namespace pel::e2e {

namespace {

constexpr const wchar_t* adobeKey = L"Software\\Adobe";

std::wstring versionKey(int version) {
  return std::wstring(adobeKey) + L"\\CSXS." + std::to_wstring(version);
}

DWORD attributesOf(const std::wstring& path) {
  return GetFileAttributesW(path.c_str());
}

}  // namespace

// GetTempPathW ends its path with a backslash, so the prefix follows directly. Process id, tick
// count and counter make up the rest of the name, as in prefix1234-567890-0.
tempFolder::tempFolder(const std::wstring& prefix) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // Shared by all instances, so two folders made within the same tick still get different names.
  static std::atomic<unsigned> counter{0};
  for (;;) {
    const std::wstring candidate =
        std::wstring(temp, length) + prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
        std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++);
    // Creating the folder is also the test for a free name; a separate check first would leave a
    // gap for another process.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;  // path_ stays empty: tests check it
  }
}

tempFolder::~tempFolder() {
  if (!path_.empty()) removeAll(path_);
}

// An empty first part gives the second unchanged, and a trailing backslash is not doubled.
std::wstring join(const std::wstring& a, const std::wstring& b) {
  if (a.empty() || a.back() == L'\\') return a + b;
  return a + L"\\" + b;
}

bool isFolder(const std::wstring& path) {
  const DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::wstring& path) {
  const DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool exists(const std::wstring& path) {
  return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

// Works from the inside out: for C:\a\b it first makes C:\a. There the last backslash is at index
// 2, so the recursion stops before the bare drive C:.
bool makeFolders(const std::wstring& path) {
  if (isFolder(path)) return true;
  const size_t cut = path.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut > 2 && !makeFolders(path.substr(0, cut))) return false;
  // A folder that another process made since the check above counts as success.
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// An existing file is replaced. A write that stores fewer bytes than given counts as a failure.
bool writeFile(const std::wstring& path, const std::string& bytes) {
  const size_t cut = path.find_last_of(L'\\');
  if (cut != std::wstring::npos && !makeFolders(path.substr(0, cut))) return false;
  uniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Empty optional when the file cannot be opened; an empty file gives an empty string instead.
std::optional<std::string> readFile(const std::wstring& path) {
  uniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// A folder that cannot be searched gives an empty list. Sorting makes results comparable, since
// the order of the search depends on the file system.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(join(folder, L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Each level puts its own folder name before the paths from below. Empty folders leave no entry.
std::vector<std::wstring> filesBelow(const std::wstring& folder) {
  std::vector<std::wstring> files;
  for (const std::wstring& name : namesIn(folder)) {
    const std::wstring path = join(folder, name);
    if (isFolder(path)) {
      for (const std::wstring& inner : filesBelow(path)) files.push_back(join(name, inner));
    } else {
      files.push_back(name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool removeAll(const std::wstring& path) {
  const DWORD a = attributesOf(path);
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  // DeleteFileW refuses read-only files, so the attribute is cleared first.
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  // A link or junction is removed itself, never followed.
  if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0 && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // Results for the entries are not needed here: if one remains, RemoveDirectoryW fails on the
    // non-empty folder and the caller gets false.
    for (const std::wstring& name : namesIn(path)) removeAll(join(path, name));
    return RemoveDirectoryW(path.c_str()) != FALSE;
  }
  if (a & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryW(path.c_str()) != FALSE;
  return DeleteFileW(path.c_str()) != FALSE;
}

csxsKeys csxsKeys::record() {
  csxsKeys keys;
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, adobeKey, 0, KEY_READ, &raw) == ERROR_SUCCESS) {
    keys.adobeExists_ = true;
    RegCloseKey(raw);
  }
  // Every version gets an entry, even one without a key, because restore finds it by version -
  // firstVersion: CSXS.9 is entry 4.
  for (int version = firstVersion; version <= lastVersion; ++version) {
    entry e;
    raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, versionKey(version).c_str(), 0, KEY_READ, &raw) ==
        ERROR_SUCCESS) {
      uniqueKey key(raw);
      e.keyExists = true;
      DWORD size = 0;
      // The first query only asks for the size, the second fetches the bytes. They are kept raw
      // with their type, so a value of any type can be put back.
      if (RegQueryValueExW(key.get(), L"PlayerDebugMode", nullptr, &e.type, nullptr, &size) ==
          ERROR_SUCCESS) {
        e.data.resize(size);
        e.valueExists = RegQueryValueExW(key.get(), L"PlayerDebugMode", nullptr, &e.type,
                                         e.data.data(), &size) == ERROR_SUCCESS;
        e.data.resize(size);
      }
    }
    keys.entries_.push_back(std::move(e));
  }
  return keys;
}

// Needs an object filled by record, since it indexes one entry per version.
void csxsKeys::restore() const {
  for (int version = firstVersion; version <= lastVersion; ++version) {
    const entry& e = entries_[version - firstVersion];
    const std::wstring path = versionKey(version);
    if (!e.keyExists) {
      // RegDeleteKeyW fails on a key that has subkeys, so the tree is deleted first.
      RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
      continue;
    }
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) {
      continue;
    }
    uniqueKey key(raw);
    if (e.valueExists) {
      RegSetValueExW(key.get(), L"PlayerDebugMode", 0, e.type, e.data.data(),
                     static_cast<DWORD>(e.data.size()));
    } else {
      RegDeleteValueW(key.get(), L"PlayerDebugMode");
    }
  }
  // Removed only when the installer made it and nothing else lives in it now.
  if (!adobeExists_) RegDeleteKeyW(HKEY_CURRENT_USER, adobeKey);
}

// The size is in bytes and includes the terminator. A value of another type, or one longer than 63
// characters, gives an empty optional.
std::optional<std::wstring> csxsKeys::debugMode(int version) {
  wchar_t value[64] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, versionKey(version).c_str(), L"PlayerDebugMode",
                   RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

namespace {

// Wine's ntdll exports wine_get_version; the one in Windows does not.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool keyExists(HKEY root, const std::wstring& path) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
  RegCloseKey(raw);
  return true;
}

}  // namespace

registryValueOverride::registryValueOverride(HKEY root, const std::wstring& key,
                                             const std::wstring& name, const std::wstring& value)
    : root_(root), key_(key), name_(name) {
  // Walks the path from the outermost key inwards and notes the first one missing. If
  // Software\Wine exists but Software\Wine\AppDefaults does not, the latter becomes createdRoot_.
  // This must run before RegCreateKeyExW, which creates all missing levels at once.
  for (size_t end = key_.find(L'\\');; end = key_.find(L'\\', end + 1)) {
    const std::wstring path = key_.substr(0, end);
    if (!keyExists(root_, path)) {
      createdRoot_ = path;
      break;
    }
    // At npos the whole path has just been checked. Going on would wrap end + 1 to 0 and start the
    // search again.
    if (end == std::wstring::npos) break;
  }
  HKEY raw = nullptr;
  if (RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                      &raw, nullptr) != ERROR_SUCCESS) {
    return;
  }
  uniqueKey opened(raw);
  recorded old;
  DWORD size = 0;
  if (RegQueryValueExW(opened.get(), name_.c_str(), nullptr, &old.type, nullptr, &size) ==
      ERROR_SUCCESS) {
    old.data.resize(size);
    // before_ is set only once the old bytes are really read; without it the destructor deletes
    // the value.
    if (RegQueryValueExW(opened.get(), name_.c_str(), nullptr, &old.type, old.data.data(), &size) ==
        ERROR_SUCCESS) {
      old.data.resize(size);
      before_ = std::move(old);
    }
  }
  // The stored size counts the terminating null: "N" takes (1 + 1) * 2 = 4 bytes.
  ok_ = RegSetValueExW(opened.get(), name_.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

registryValueOverride::~registryValueOverride() {
  // If a key had to be created, the value lies inside that tree and goes with it, so nothing is
  // left to put back.
  if (!createdRoot_.empty()) {
    RegDeleteTreeW(root_, createdRoot_.c_str());
    RegDeleteKeyW(root_, createdRoot_.c_str());
    return;
  }
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) return;
  uniqueKey key(raw);
  if (before_) {
    RegSetValueExW(key.get(), name_.c_str(), 0, before_->type, before_->data.data(),
                   static_cast<DWORD>(before_->data.size()));
  } else {
    RegDeleteValueW(key.get(), name_.c_str());
  }
}

// Outside Wine managed_ stays empty and the registry is untouched. Otherwise the override lives in
// this object, and its destructor restores the setting.
wineDrawnFrames::wineDrawnFrames(const std::wstring& program) {
  if (!underWine()) return;
  managed_.emplace(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\" + program + L"\\X11 Driver",
                   L"Managed", L"N");
}

}  // namespace pel::e2e
