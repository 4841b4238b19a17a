#include "install/registry_operations.h"

namespace pel {

const registryOperations& realRegistry() {
  static const registryOperations operations{
      .regCreateKeyEx = RegCreateKeyExW,
      .regQueryValueEx = RegQueryValueExW,
      .regSetValueEx = RegSetValueExW,
      .regOpenKeyEx = RegOpenKeyExW,
      .regDeleteValue = RegDeleteValueW,
      .regDeleteKey = RegDeleteKeyW,
      .regCloseKey = RegCloseKey,
  };
  return operations;
}

}  // namespace pel
