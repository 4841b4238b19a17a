/*
 * Builds a disposable user profile on disk and in the registry, turns its state into comparable
 * maps, and wraps an operation table so that a test can watch calls or make them fail. A test
 * creates an installFixture, may fill it with prepareUpgrade, takes state() before and after a run
 * and compares the two maps; snapshotDifference words a mismatch, and the two "without" filters
 * first take out differences that are expected. Helpers that create things end the process on
 * failure, whereas exists, listFolder, readValue and keyExists answer a failed lookup with an
 * empty or false result. observedOperations needs no fixture: its registry wrappers share one map
 * from open handles to key paths.
 */
#include "install/install_test_support.h"

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"

namespace pel::testing {

namespace {

// Fixture set-up failures stop the test program: they are faults of the test machine, not of
// the code under test.
[[noreturn]] void fixtureFailure(const std::string& what, DWORD code) {
  std::fprintf(stderr, "test fixture: %s failed (%lu)\n", what.c_str(), code);
  // abort() runs no destructors, so the folders and keys of the test in progress stay on the
  // machine.
  std::abort();
}

std::string tempRoot() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // On success the length excludes the terminating NUL; when the buffer is too small it is the
  // size needed instead, so a value above MAX_PATH means that the buffer holds no usable path.
  if (length == 0 || length > MAX_PATH) fixtureFailure("GetTempPathW", GetLastError());
  return cleanPath(narrow(std::wstring_view(buffer, length)));
}

// Deletes depth first, because RemoveDirectoryW refuses a folder that still has entries. The
// results are ignored: an entry that another process holds open stays behind, along with the
// folders above it, and the test does not fail for it.
void removeAll(const std::string& path) {
  std::wstring wide = widen(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    for (const std::string& name : listFolder(path)) removeAll(joinPath(path, name));
    RemoveDirectoryW(wide.c_str());
    return;
  }
  // A folder that is a reparse point (a junction or a folder symbolic link) is removed as a link,
  // without listing it. Recursing here would delete the contents of its target, which may lie
  // outside the test's folder.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RemoveDirectoryW(wide.c_str());
    return;
  }
  // DeleteFileW refuses a read-only file, so the attributes are reset first.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(wide.c_str());
}

std::string readWholeFile(const std::string& path) {
  uniqueFile file{CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  // The marker takes the place of the contents, so a snapshot carries on past a file that cannot
  // be opened. Since this open shares reading only, a file that someone else has open for writing
  // ends up here too.
  if (!file) return "<unreadable>";
  std::string contents;
  char buffer[65536];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with zero bytes, hence the second condition.
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    contents.append(buffer, got);
  return contents;
}

// Walks the tree with paths relative to root: a file a\b.txt yields "a" -> "dir" and "a\b.txt" ->
// "file:...". The root itself gets no entry, so a missing root and an empty one give the same
// empty map. A link to a folder counts as a folder and is followed, unlike in removeAll.
void snapshotInto(const std::string& root, const std::string& relative, folderSnapshot& out) {
  std::string path = relative.empty() ? root : joinPath(root, relative);
  for (const std::string& name : listFolder(path)) {
    std::string child = relative.empty() ? name : relative + "\\" + name;
    std::string full = joinPath(root, child);
    DWORD attributes = GetFileAttributesW(widen(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      out[child] = "other";
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      out[child] = "dir";
      snapshotInto(root, child, out);
    } else {
      out[child] = "file:" + readWholeFile(full);
    }
  }
}

// Writes two lowercase digits per byte, high half first: 0x1f gives 1 and 15, hence "1f".
std::string hexBytes(const BYTE* data, size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Adds the key, its values and then its subkeys, recursively. The starting key has the relative
// path "", so its own values appear as "|name", and a key's unnamed default value has nothing
// after the bar.
void snapshotKey(HKEY key, const std::string& relative, registrySnapshot& out) {
  out[relative] = "key";
  DWORD maxName = 0;
  DWORD maxData = 0;
  DWORD maxSubKey = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr,
                                    nullptr, &maxName, &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) fixtureFailure("RegQueryInfoKeyW " + relative, status);
  // The reported maxima leave out the terminating NUL, which the enumeration calls need room for.
  // One buffer serves both loops, so it is sized for the longer of value names and subkey names.
  std::vector<wchar_t> name(std::max(maxName, maxSubKey) + 2);
  // The extra byte keeps the buffer non-empty when the key has no values or just empty ones.
  std::vector<BYTE> data(maxData + 1);
  for (DWORD i = 0;; ++i) {
    // Both lengths go in as capacities and come back as actual sizes, so they are set again on
    // each round; otherwise a short entry would shrink the room for the next one.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    status = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) fixtureFailure("RegEnumValueW " + relative, status);
    out[relative + "|" + narrow(std::wstring_view(name.data(), nameLength))] =
        std::to_string(type) + ":" + hexBytes(data.data(), size);
  }
  // The names are gathered first, so the enumeration of this key is over before a child is opened.
  std::vector<std::string> subKeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    status = RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) fixtureFailure("RegEnumKeyExW " + relative, status);
    subKeys.push_back(narrow(std::wstring_view(name.data(), nameLength)));
  }
  for (const std::string& subKey : subKeys) {
    HKEY child = nullptr;
    // A subkey that cannot be opened is recorded rather than ending the test program, so a change
    // in whether it can be read shows up in a comparison.
    if (RegOpenKeyExW(key, widen(subKey).c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) {
      out[relative.empty() ? subKey : relative + "\\" + subKey] = "unreadable key";
      continue;
    }
    uniqueKey owned{child};
    snapshotKey(child, relative.empty() ? subKey : relative + "\\" + subKey, out);
  }
}

}  // namespace

// Returns two digits per byte, so the randomHex(8) used for folder and key names gives 16
// characters. BCryptGenRandom reports failure as a negative status and not through GetLastError,
// which is why the failure message carries 0.
std::string randomHex(size_t bytes) {
  std::vector<BYTE> data(bytes);
  if (BCryptGenRandom(nullptr, data.data(), static_cast<ULONG>(bytes),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    fixtureFailure("BCryptGenRandom", 0);
  return hexBytes(data.data(), data.size());
}

temporaryFolder::temporaryFolder() {
  path_ = joinPath(tempRoot(), "pelmora-engine-test-" + randomHex(8));
  // CreateDirectoryW also fails when the name is taken, so the object never adopts, and later
  // deletes, a folder it did not create.
  if (!CreateDirectoryW(widen(path_).c_str(), nullptr))
    fixtureFailure("CreateDirectoryW " + path_, GetLastError());
}

temporaryFolder::~temporaryFolder() {
  removeAll(path_);
}

temporaryRegistryPrefix::temporaryRegistryPrefix() {
  root_ = "Software\\PelmoraTest-" + randomHex(8);
  prefix_ = root_ + "\\Adobe";
  // Creates the root key alone; a test that needs the "Adobe" key has to create prefix() itself,
  // as installFixture does.
  createKey(root_);
}

temporaryRegistryPrefix::~temporaryRegistryPrefix() {
  RegDeleteTreeW(HKEY_CURRENT_USER, widen(root_).c_str());
  // Covers the case where the root key is still there after the tree deletion. When it is already
  // gone this call fails, and the result is ignored.
  RegDeleteKeyW(HKEY_CURRENT_USER, widen(root_).c_str());
}

folderSnapshot snapshotFolder(const std::string& root) {
  folderSnapshot snapshot;
  snapshotInto(root, "", snapshot);
  return snapshot;
}

void writeFile(const std::string& path, const std::string& contents) {
  makeFolder(parentPath(path));
  // CREATE_ALWAYS replaces earlier contents, and the share mode of 0 makes the open fail while
  // another handle to the file is open.
  uniqueFile file{CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file) fixtureFailure("CreateFileW " + path, GetLastError());
  DWORD written = 0;
  if (!WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written,
                 nullptr) ||
      written != contents.size())
    fixtureFailure("WriteFile " + path, GetLastError());
}

// Tries the whole path first and goes up only when the parent is missing, so the recursion stops
// at the nearest existing ancestor. With Roaming present, Roaming\Adobe\CEP fails once,
// Roaming\Adobe is created, and then the second attempt succeeds.
void makeFolder(const std::string& path) {
  if (CreateDirectoryW(widen(path).c_str(), nullptr)) return;
  DWORD code = GetLastError();
  // The same code comes back when a file has this name, so returning here does not prove that the
  // path is a folder.
  if (code == ERROR_ALREADY_EXISTS) return;
  if (code != ERROR_PATH_NOT_FOUND) fixtureFailure("CreateDirectoryW " + path, code);
  makeFolder(parentPath(path));
  if (!CreateDirectoryW(widen(path).c_str(), nullptr))
    fixtureFailure("CreateDirectoryW " + path, GetLastError());
}

bool exists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(widen(joinPath(path, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered the first entry, so the body runs before the next one is
  // asked for.
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of a directory search depends on the file system; sorting makes lists comparable
  // between runs.
  std::sort(names.begin(), names.end());
  return names;
}

registrySnapshot snapshotRegistry(const std::string& path) {
  registrySnapshot snapshot;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return snapshot;
  uniqueKey owned{key};
  snapshotKey(key, "", snapshot);
  return snapshot;
}

void createKey(const std::string& path) {
  HKEY key = nullptr;
  // Creates missing keys along the path as well, and opens the key if it exists already, so
  // repeated calls do no harm and leave its values alone.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) fixtureFailure("RegCreateKeyExW " + path, status);
  RegCloseKey(key);
}

// Stores the bytes exactly as given, without adding a terminator or converting text, so a test can
// write malformed strings. Text has to be passed as UTF-16 little-endian: "1\0\0\0" is the
// character 1 with its NUL, "1\0" the character alone.
void setValue(const std::string& path, const std::string& name, DWORD type,
              const std::string& bytes) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) fixtureFailure("RegCreateKeyExW " + path, status);
  uniqueKey owned{key};
  // Not zero after the data: RegSetValueExW would count a NUL found there into a string.
  std::string buffer = bytes + "\xFF\xFF";
  // The size passed is that of bytes, so the two padding bytes stay outside the value.
  status = RegSetValueExW(key, widen(name).c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(buffer.data()),
                          static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) fixtureFailure("RegSetValueExW " + path, status);
}

std::optional<registryValue> readValue(const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  uniqueKey owned{key};
  std::wstring wideName = widen(name);
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks for the size alone, the second fetches the data. A missing key, a missing
  // value and a failed read all give nullopt, whereas a value without data gives its type and an
  // empty string.
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                       &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second query sets size to the number of bytes it delivered, which may be fewer than were
  // reserved.
  bytes.resize(size);
  return registryValue{type, bytes};
}

bool keyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Besides the "-" and "+" lines, a key present in both maps with different values gets a "~" line.
// Removals and changes come first in key order, then additions.
std::string snapshotDifference(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
  auto shorten = [](const std::string& value) {
    // Values are file contents as often as short markers, so they are cut after 60 bytes. If two
    // values differ only beyond that point, the "~" line shows the same text on both sides.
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

// The lambdas hold base and hook by value, so the returned table may outlive the arguments. Each
// wrapper has its own copy of the hook: one that counts or records calls must keep that state
// outside itself, for example captured by reference. An injected code returns before base is
// reached, except in regCloseKey.
systemOperations observedOperations(const systemOperations& base, operationHook hook) {
  // Registry calls that take a handle are reported with the path the handle was opened with.
  auto keyPaths = std::make_shared<std::map<HKEY, std::string>>();
  auto keyPath = [keyPaths](HKEY key) {
    auto found = keyPaths->find(key);
    // A handle that was not opened through this table is reported with an empty path.
    return found == keyPaths->end() ? std::string() : found->second;
  };
  auto injected = [](uint32_t code) { return systemError(code); };

  systemOperations ops;
  ops.statNoFollow = [base, hook, injected](const std::string& path) -> result<fileStatus> {
    if (auto code = hook({"statNoFollow", path, {}})) return injected(*code);
    return base.statNoFollow(path);
  };
  ops.createFolderTree = [base, hook, injected](const std::string& path) -> error {
    if (auto code = hook({"createFolderTree", path, {}})) return injected(*code);
    return base.createFolderTree(path);
  };
  ops.createUniqueFolder = [base, hook, injected](const std::string& parent,
                                                  std::string_view prefix) -> result<std::string> {
    // The final name is not known until base has run, so the hook sees the parent joined with the
    // bare prefix.
    if (auto code = hook({"createUniqueFolder", joinPath(parent, prefix), {}}))
      return injected(*code);
    return base.createUniqueFolder(parent, prefix);
  };
  ops.rename = [base, hook, injected](const std::string& from, const std::string& to) -> error {
    if (auto code = hook({"rename", from, to})) return injected(*code);
    return base.rename(from, to);
  };
  ops.removeTree = [base, hook, injected](const std::string& path) -> error {
    if (auto code = hook({"removeTree", path, {}})) return injected(*code);
    return base.removeTree(path);
  };
  ops.removeEmptyFolder = [base, hook, injected](const std::string& path) -> error {
    if (auto code = hook({"removeEmptyFolder", path, {}})) return injected(*code);
    return base.removeEmptyFolder(path);
  };
  ops.verifyPlainPath = [base, hook, injected](const std::string& path) -> error {
    if (auto code = hook({"verifyPlainPath", path, {}})) return injected(*code);
    return base.verifyPlainPath(path);
  };
  ops.extractPayload = [base, hook, injected](std::string_view payload,
                                              const std::string& target) -> error {
    if (auto code = hook({"extractPayload", target, {}})) return injected(*code);
    return base.extractPayload(payload, target);
  };
  ops.regCreateKeyEx = [base, hook, keyPaths](HKEY root, LPCWSTR subKey, DWORD reserved,
                                              LPWSTR keyClass, DWORD options, REGSAM access,
                                              LPSECURITY_ATTRIBUTES security, PHKEY key,
                                              LPDWORD disposition) -> LSTATUS {
    std::string path = narrow(subKey);
    if (auto code = hook({"RegCreateKeyExW", path, {}})) return static_cast<LSTATUS>(*code);
    LSTATUS status = base.regCreateKeyEx(root, subKey, reserved, keyClass, options, access,
                                         security, key, disposition);
    // Recorded after success only, since a failed call yields no usable handle. The path is subKey
    // as passed; root is not reported, so a hook cannot tell which root key a call used.
    if (status == ERROR_SUCCESS) (*keyPaths)[*key] = path;
    return status;
  };
  ops.regOpenKeyEx = [base, hook, keyPaths](HKEY root, LPCWSTR subKey, DWORD options, REGSAM access,
                                            PHKEY key) -> LSTATUS {
    std::string path = narrow(subKey);
    if (auto code = hook({"RegOpenKeyExW", path, {}})) return static_cast<LSTATUS>(*code);
    LSTATUS status = base.regOpenKeyEx(root, subKey, options, access, key);
    if (status == ERROR_SUCCESS) (*keyPaths)[*key] = path;
    return status;
  };
  ops.regQueryValueEx = [base, hook, keyPath](HKEY key, LPCWSTR name, LPDWORD reserved,
                                              LPDWORD type, LPBYTE data, LPDWORD size) -> LSTATUS {
    if (auto code = hook({"RegQueryValueExW", keyPath(key), {}}))
      return static_cast<LSTATUS>(*code);
    return base.regQueryValueEx(key, name, reserved, type, data, size);
  };
  ops.regSetValueEx = [base, hook, keyPath](HKEY key, LPCWSTR name, DWORD reserved, DWORD type,
                                            const BYTE* data, DWORD size) -> LSTATUS {
    if (auto code = hook({"RegSetValueExW", keyPath(key), {}})) return static_cast<LSTATUS>(*code);
    return base.regSetValueEx(key, name, reserved, type, data, size);
  };
  ops.regDeleteValue = [base, hook, keyPath](HKEY key, LPCWSTR name) -> LSTATUS {
    if (auto code = hook({"RegDeleteValueW", keyPath(key), {}})) return static_cast<LSTATUS>(*code);
    return base.regDeleteValue(key, name);
  };
  ops.regDeleteKey = [base, hook](HKEY root, LPCWSTR subKey) -> LSTATUS {
    if (auto code = hook({"RegDeleteKeyW", narrow(subKey), {}})) return static_cast<LSTATUS>(*code);
    return base.regDeleteKey(root, subKey);
  };
  ops.regCloseKey = [base, hook, keyPaths](HKEY key) -> LSTATUS {
    auto found = keyPaths->find(key);
    std::string path = found == keyPaths->end() ? std::string() : found->second;
    // Forgotten before the handle is closed, because Windows may give the same handle value to a
    // later open, and that one must not inherit this path.
    if (found != keyPaths->end()) keyPaths->erase(found);
    std::optional<uint32_t> code = hook({"RegCloseKey", path, {}});
    // The close runs even when the hook injects a failure, so a simulated error leaks no handle.
    LSTATUS status = base.regCloseKey(key);
    return code ? static_cast<LSTATUS>(*code) : status;
  };
  return ops;
}

}  // namespace pel::testing

namespace pel::testing {

// The paths depend on temp being constructed first, which follows from the member order in the
// class and not from this list. Apart from temp's own folder, appData is the one folder created
// here; the others are just names until a test or an install makes them.
installFixture::installFixture()
    : appData(joinPath(temp.path(), "Roaming")),
      profileRoot(joinPath(appData, "Adobe", "After Effects")),
      cepFolder(joinPath(appData, "Adobe", "CEP")),
      extensions(joinPath(cepFolder, "extensions")),
      backupRoot(joinPath(appData, "Tovane", "PelmoraInstaller", "backups")),
      older(joinPath(extensions, "com.tovane.pelmora")),
      installed(joinPath(extensions, "com.tovaneae.pelmora")) {
  makeFolder(appData);
  createKey(registry.prefix());
}

std::string installFixture::csxs(int version) const {
  return registry.prefix() + "\\CSXS." + std::to_string(version);
}

std::vector<std::string> installFixture::backupFolders() const {
  std::vector<std::string> names;
  for (const std::string& name : listFolder(backupRoot))
    if (name.starts_with("v5-")) names.push_back(name);
  return names;
}

// The prefixes keep the two sources apart, and paths are relative to the random names, so those do
// not appear. After prepareUpgrade, for example, "reg:Adobe\CSXS.7|PlayerDebugMode" maps to
// "1:31000000": type REG_SZ, then the character 1 and its NUL in UTF-16.
std::map<std::string, std::string> installFixture::state() const {
  std::map<std::string, std::string> all;
  for (const auto& [path, value] : snapshotFolder(temp.path())) all["file:" + path] = value;
  for (const auto& [path, value] : snapshotRegistry(registry.root())) all["reg:" + path] = value;
  return all;
}

void prepareUpgrade(const installFixture& fixture) {
  writeFile(joinPath(fixture.older, "index.html"), "older copy");
  writeFile(joinPath(fixture.older, "host", "bridge.jsxbin"), "older bridge");
  writeFile(joinPath(fixture.installed, "CSXS", "manifest.xml"), "<previous manifest/>");
  writeFile(joinPath(fixture.installed, "js", "panel.js"), "previous panel");

  // Key 6 exists without a value, while key 11 is not created at all, which gives two different
  // kinds of "missing".
  createKey(fixture.csxs(6));
  // The explicit length is needed because a plain literal would end at its first NUL and lose the
  // remaining bytes.
  setValue(fixture.csxs(7), "PlayerDebugMode", REG_SZ, std::string("1\0\0\0", 4));
  setValue(fixture.csxs(8), "PlayerDebugMode", REG_DWORD, std::string("\1\0\0\0", 4));
  // The right character but no terminating NUL, so it differs from key 7 in its bytes alone.
  setValue(fixture.csxs(9), "PlayerDebugMode", REG_SZ, std::string("1\0", 2));
  setValue(fixture.csxs(10), "PlayerDebugMode", REG_SZ, std::string("0\0\0\0", 4));
  setValue(fixture.csxs(12), "PlayerDebugMode", REG_SZ, std::string("1\0\0\0", 4));
  // Key 13 has the value with another type and a second, unrelated value beside it, so a snapshot
  // also shows what happens to the neighbour.
  setValue(fixture.csxs(13), "PlayerDebugMode", REG_BINARY, "\x01");
  setValue(fixture.csxs(13), "Other", REG_SZ, std::string("x\0\0\0", 4));

  writeFile(joinPath(fixture.profileRoot, "24.0", "Prefs.txt"),
            "[\"Main Pref Section v2\"]\n"
            "\t\"Pref_SCRIPTING_FILE_NETWORK_SECURITY\" = 0\n"
            "\t\"Pref_WARN_WHEN_RUNNING_SCRIPTS\" = 1\n");
}

// Drops just the entries of the folders themselves, and only where after has them as folders and
// before has no such entry. Anything inside stays: "file:Roaming\Adobe" goes, but a stray
// "file:Roaming\Adobe\x" still shows up. The list spells out the paths from installFixture's
// constructor and has to change with them.
std::map<std::string, std::string> withoutPreparedFolders(
    std::map<std::string, std::string> after, const std::map<std::string, std::string>& before) {
  for (const char* folder :
       {"file:Roaming\\Adobe", "file:Roaming\\Adobe\\CEP", "file:Roaming\\Adobe\\CEP\\extensions",
        "file:Roaming\\Tovane", "file:Roaming\\Tovane\\PelmoraInstaller",
        "file:Roaming\\Tovane\\PelmoraInstaller\\backups"}) {
    auto found = after.find(folder);
    if (found != after.end() && found->second == "dir" && !before.contains(folder))
      after.erase(found);
  }
  return after;
}

std::map<std::string, std::string> withoutRandomNames(
    const std::map<std::string, std::string>& state) {
  // Matches the run of lowercase hex digits after either prefix, so "\v5-1a2b\js" becomes
  // "\v5-*\js". The backslash ties "v5-" to the start of a path component.
  static const std::regex random(R"((\.pelmora-stage-|\\v5-)[0-9a-f]+)");
  std::map<std::string, std::string> out;
  // Names that differ only in the random part end up under one key, where the later value replaces
  // the earlier one, so the number of such folders has to be checked separately, for instance with
  // backupFolders(). Values are not rewritten.
  for (const auto& [key, value] : state) out[std::regex_replace(key, random, "$1*")] = value;
  return out;
}

}  // namespace pel::testing
