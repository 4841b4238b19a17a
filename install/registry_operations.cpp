#include "install/registry_operations.h"

namespace pel {

const registryOperations& realRegistry() {
  static const registryOperations operations{
      .createKey = RegCreateKeyExW,
      .queryValue = RegQueryValueExW,
      .setValue = RegSetValueExW,
      .openKey = RegOpenKeyExW,
      .deleteValue = RegDeleteValueW,
      .deleteKey = RegDeleteKeyW,
      .closeKey = RegCloseKey,
  };
  return operations;
}

}  // namespace pel
