#include "install/payload_resource.h"

#include <windows.h>

#include "assets/resource_ids.h"

namespace pel {

std::string_view compiledPayload() {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(PEL_RESOURCE_PAYLOAD), RT_RCDATA);
  if (found == nullptr) return {};
  // A loaded resource is part of the mapped module: nothing to free or unlock.
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return {};
  const void* data = LockResource(loaded);
  DWORD size = SizeofResource(module, found);
  if (data == nullptr || size == 0) return {};
  return std::string_view(static_cast<const char*>(data), size);
}

}  // namespace pel
