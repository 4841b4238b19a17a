// Operation tables that report every call before it runs and can make any one of them fail, for
// fault injection: a test copies the real table, routes it through a hook, and fails call N.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fs/file_system.h"

namespace pel::test {

// One call through an operation table: its name ("rename", "readFile", "RegSetValueExW", ...),
// the path it acts on (for registry calls the key path below HKEY_CURRENT_USER, also for calls
// that take a handle) and, for a rename or a replacement, the second path.
struct operationCall {
  std::string name;
  std::string path;
  std::string to;
};

// Called before every operation; a code makes the call fail with that system error instead of
// running it.
using operationHook = std::function<std::optional<uint32_t>(const operationCall&)>;

// `base` with every member routed through (a copy of) `hook`, under the member's own name.
fileSystemOperations observedFileSystem(const fileSystemOperations& base, operationHook hook);

}  // namespace pel::test
