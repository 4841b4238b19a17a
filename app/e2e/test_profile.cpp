#include "app/e2e/test_profile.h"

#include <windows.h>

#include <vector>

namespace pel::e2e {

namespace {

constexpr const char* adobeKey = "Software\\Adobe";
constexpr const char* debugModeValue = "PlayerDebugMode";

std::string versionKey(int version) {
  return std::string(adobeKey) + "\\CSXS." + std::to_string(version);
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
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
  std::wstring text(value->bytes.size() / sizeof(wchar_t), L'\0');
  value->bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

wineDrawnFrames::wineDrawnFrames(const std::string& program) {
  if (!underWine()) return;
  const std::string appDefaults = "Software\\Wine\\AppDefaults";
  const std::string programKey = appDefaults + "\\" + program;
  const std::string key = programKey + "\\X11 Driver";
  saved_.emplace(std::vector<std::string>{key}, "Managed",
                 std::vector<std::string>{appDefaults, programKey});
  static const wchar_t off[] = L"N";
  test::setValue(key, "Managed",
                 {REG_SZ, std::string(reinterpret_cast<const char*>(off), sizeof off)});
}

wineDrawnFrames::~wineDrawnFrames() {
  if (saved_) saved_->restore();
}

}  // namespace pel::e2e
