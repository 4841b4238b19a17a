/*
 * Puts test conditions into the registry and takes them out again. The debug-mode half builds a
 * list of keys and leaves saving and restoring to the test library. The override half changes one
 * value in its constructor and undoes that in its destructor, guided by what the constructor
 * found: a missing key, an old value or neither. The Wine frame setting is such an override, made
 * only under Wine.
 */
#include "e2e/test_profile.h"

#include <windows.h>

#include <vector>

#include "base/handles.h"
#include "base/utf.h"

namespace pel::e2e {

namespace {

constexpr const char* adobeKey = "Software\\Adobe";
constexpr const char* debugModeValue = "PlayerDebugMode";

std::string versionKey(int version) {
  return std::string(adobeKey) + "\\CSXS." + std::to_string(version);
}

// Wine's ntdll.dll exports wine_get_version and the one of Windows does not, so the export tells
// them apart.
bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool keyExists(HKEY root, const std::wstring& path) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
  uniqueKey opened(raw);
  return true;
}

}  // namespace

csxsKeys csxsKeys::record() {
  std::vector<std::string> keys;
  for (int version = firstVersion; version <= lastVersion; ++version)
    keys.push_back(versionKey(version));
  csxsKeys recorded;
  // "Software\Adobe" is removed again only when the installer made it and it is empty now.
  recorded.saved_ = test::savedRegistryKeys(std::move(keys), debugModeValue, {adobeKey});
  return recorded;
}

std::optional<std::wstring> csxsKeys::debugMode(int version) {
  std::optional<test::registryValue> value = test::readValue(versionKey(version), debugModeValue);
  if (!value || value->type != REG_SZ) return std::nullopt;
  // Registry sizes are in bytes and may or may not count a terminator. "1" stored with one is 4
  // bytes, so 2 characters, cut to "1" at the first NUL.
  std::wstring text(value->bytes.size() / sizeof(wchar_t), L'\0');
  value->bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

registryValueOverride::registryValueOverride(HKEY root, const std::wstring& key,
                                             const std::wstring& name, const std::wstring& value)
    : root_(root), key_(key), name_(name) {
  // Finds the outermost missing key, trying "Software", then "Software\Wine", and at npos the
  // whole path. This must come before RegCreateKeyExW, which creates missing parents as well.
  for (size_t end = key_.find(L'\\');; end = key_.find(L'\\', end + 1)) {
    const std::wstring path = key_.substr(0, end);
    if (!keyExists(root_, path)) {
      createdRoot_ = path;
      break;
    }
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
  // The first query, without a buffer, gives the size for the second. Type and raw bytes are kept,
  // so a value that is no string also returns unchanged.
  if (RegQueryValueExW(opened.get(), name_.c_str(), nullptr, &old.type, nullptr, &size) ==
      ERROR_SUCCESS) {
    old.data.resize(size);
    if (RegQueryValueExW(opened.get(), name_.c_str(), nullptr, &old.type, old.data.data(), &size) ==
        ERROR_SUCCESS) {
      old.data.resize(size);
      before_ = std::move(old);
    }
  }
  ok_ = RegSetValueExW(opened.get(), name_.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

registryValueOverride::~registryValueOverride() {
  // The value lies below the created key and goes with it, so there is no old value to write back.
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

wineDrawnFrames::wineDrawnFrames(const std::string& program) {
  if (!underWine()) return;
  // Built in place, because an override can be neither copied nor moved.
  managed_.emplace(HKEY_CURRENT_USER,
                   L"Software\\Wine\\AppDefaults\\" + widen(program) + L"\\X11 Driver", L"Managed",
                   L"N");
}

}  // namespace pel::e2e
