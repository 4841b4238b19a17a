#include "testing/registry.h"

#include "base/handles.h"
#include "base/utf.h"
#include "testing/fixture_failure.h"
#include "testing/random.h"

namespace pel::test {

namespace {

uniqueKey openKey(const std::string& path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, access, &key) != ERROR_SUCCESS)
    return {};
  return uniqueKey{key};
}

uniqueKey createdKey(const std::string& path) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, widen(path).c_str(), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) fixtureFailure("RegCreateKeyExW " + path, status);
  return uniqueKey{key};
}

}  // namespace

void createKey(const std::string& path) {
  (void)createdKey(path);
}

void setValue(const std::string& path, const std::string& name, const registryValue& value) {
  uniqueKey key = createdKey(path);
  // Not zero after the data: RegSetValueExW would count a NUL found there into a string.
  std::string buffer = value.bytes + "\xFF\xFF";
  LSTATUS status = RegSetValueExW(key.get(), widen(name).c_str(), 0, value.type,
                                  reinterpret_cast<const BYTE*>(buffer.data()),
                                  static_cast<DWORD>(value.bytes.size()));
  if (status != ERROR_SUCCESS) fixtureFailure("RegSetValueExW " + path, status);
}

void removeKey(const std::string& path) {
  if (!keyExists(path)) return;
  LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, widen(path).c_str());
  if (status == ERROR_SUCCESS) status = RegDeleteKeyW(HKEY_CURRENT_USER, widen(path).c_str());
  // RegDeleteTreeW of some versions removes the key itself as well.
  if (status != ERROR_SUCCESS && keyExists(path)) fixtureFailure("RegDeleteTreeW " + path, status);
}

std::optional<registryValue> readValue(const std::string& path, const std::string& name) {
  uniqueKey key = openKey(path, KEY_QUERY_VALUE);
  if (!key) return std::nullopt;
  std::wstring wideName = widen(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(bytes.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  bytes.resize(size);
  return registryValue{type, bytes};
}

bool keyExists(const std::string& path) {
  return static_cast<bool>(openKey(path, KEY_READ));
}

temporaryRegistryKey::temporaryRegistryKey()
    : root_("Software\\PelmoraTest-" + randomHex(8)), prefix_(root_ + "\\Adobe") {
  createKey(root_);
}

temporaryRegistryKey::~temporaryRegistryKey() {
  removeKey(root_);
}

savedRegistryKeys::savedRegistryKeys(std::vector<std::string> keys, std::string valueName,
                                     std::vector<std::string> parents)
    : valueName_(std::move(valueName)) {
  for (std::string& path : keys) {
    saved s{path, keyExists(path), readValue(path, valueName_)};
    keys_.push_back(std::move(s));
  }
  for (std::string& path : parents) parents_.push_back({path, keyExists(path), std::nullopt});
}

void savedRegistryKeys::restore() const {
  for (const saved& key : keys_) {
    if (!key.exists) {
      removeKey(key.path);
    } else if (key.value) {
      setValue(key.path, valueName_, *key.value);
    } else if (uniqueKey opened = openKey(key.path, KEY_SET_VALUE)) {
      RegDeleteValueW(opened.get(), widen(valueName_).c_str());
    }
  }
  // Removed only when it was not there and nothing else lives in it now.
  for (auto parent = parents_.rbegin(); parent != parents_.rend(); ++parent)
    if (!parent->exists) RegDeleteKeyW(HKEY_CURRENT_USER, widen(parent->path).c_str());
}

}  // namespace pel::test
