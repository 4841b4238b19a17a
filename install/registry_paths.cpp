#include "install/registry_paths.h"

#include "base/utf.h"

namespace pel {

namespace {

// The longest path a folder can have, in bytes of UTF-16 with its NUL.
constexpr DWORD pathMaxBytes = 32768 * sizeof(wchar_t);

}  // namespace

std::optional<std::string> pathValue(HKEY key, const wchar_t* name,
                                     const registryOperations& registry) {
  DWORD type = 0, size = 0;
  if (registry.queryValue(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ || size == 0 || size % sizeof(wchar_t) != 0 || size > pathMaxBytes)
    return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  DWORD got = size;
  // The value may change between the two calls: the second answer is checked again.
  if (registry.queryValue(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                          &got) != ERROR_SUCCESS ||
      type != REG_SZ || got > size || got % sizeof(wchar_t) != 0)
    return std::nullopt;
  value.resize(got / sizeof(wchar_t));
  // Stored with or without its NUL; any other NUL would cut the path short.
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  if (value.empty() || value.find(L'\0') != std::wstring::npos) return std::nullopt;
  return narrow(value);
}

}  // namespace pel
