#include "install/installed_hosts.h"

#include "base/paths.h"
#include "base/utf.h"

namespace pel {

namespace {

constexpr wchar_t hostsKey[] = L"SOFTWARE\\Adobe\\After Effects";
// The longest path a folder can have, in bytes of UTF-16 with its NUL.
constexpr DWORD installPathMaxBytes = 32768 * sizeof(wchar_t);

// InstallPath of `key`: a REG_SZ of an even length within the bound, without a NUL inside.
std::optional<std::string> installPath(HKEY key, const registryOperations& registry) {
  DWORD type = 0, size = 0;
  if (registry.queryValue(key, L"InstallPath", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ || size == 0 || size % sizeof(wchar_t) != 0 || size > installPathMaxBytes)
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  DWORD got = size;
  if (registry.queryValue(key, L"InstallPath", nullptr, &type,
                          reinterpret_cast<BYTE*>(value.data()), &got) != ERROR_SUCCESS ||
      type != REG_SZ || got > size || got % sizeof(wchar_t) != 0)
    return std::nullopt;
  value.resize(got / sizeof(wchar_t));
  // Stored with or without its NUL; any other NUL would cut the path short.
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  if (value.empty() || value.find(L'\0') != std::wstring::npos) return std::nullopt;
  return narrow(value);
}

}  // namespace

std::vector<installedHost> installedHosts(const registryOperations& registry,
                                          const fileSystemOperations& fs) {
  std::vector<installedHost> hosts;
  HKEY opened = nullptr;
  if (registry.openKey(HKEY_LOCAL_MACHINE, hostsKey, 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS)
    return hosts;
  const uniqueKey root = ownedKey(opened, registry);
  for (DWORD index = 0; index < hostKeysMax; ++index) {
    wchar_t name[256];  // a key name has at most 255 characters
    DWORD length = 256;
    const LSTATUS status = registry.enumKey(root.get(), index, name, &length);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || length >= 256) continue;
    const std::wstring version(name, length);
    HKEY versionKey = nullptr;
    if (registry.openKey(root.get(), version.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                         &versionKey) != ERROR_SUCCESS)
      continue;
    const uniqueKey owned = ownedKey(versionKey, registry);
    std::optional<std::string> path = installPath(owned.get(), registry);
    if (!path || !isAbsolutePath(*path)) continue;
    result<fileStatus> program = fs.statNoFollow(joinPath(*path, "AfterFX.exe"));
    if (!program.ok() || !isRegularFile(program.value())) continue;
    installedHost host;
    host.version = narrow(version);
    host.parsed = parsePanelVersion(host.version);
    host.installPath = *path;
    hosts.push_back(std::move(host));
  }
  return hosts;
}

}  // namespace pel
