// What the window hands to an install and what it gets back. Plain records with no Win32 types,
// so that the window code can include this without the engine's headers.
#pragma once

#include <string>

#include "base/error.h"

namespace pel {

// Computed once at start-up and never changed afterwards.
struct installOptions {
  std::string appData;         // the roaming application-data folder; empty when unknown
  std::string profileRoot;     // appData\Adobe\After Effects
  std::string registryPrefix;  // below HKEY_CURRENT_USER: "Software\Adobe"
};

// The outcome of one install: `err` is none on success; `scriptPermissionOff` is the answer of
// the post-install preference check, false whenever `err` is set.
struct installResult {
  error err;
  bool scriptPermissionOff = false;
};

}  // namespace pel
