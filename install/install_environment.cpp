#include "install/install_environment.h"

#include "base/paths.h"
#include "install/cep_debug_mode.h"
#include "prefs/preference_files.h"

namespace pel {

installEnvironment realEnvironment() {
  return {.fs = realFileSystem(),
          .registry = realRegistry(),
          .canWriteAEPreferences = [] { return canWriteAEPreferences(); },
          .enableCEP = enableCEP,
          .clock = realClock()};
}

installOptions optionsFor(const std::string& appData) {
  return {appData, joinPath(appData, "Adobe", "After Effects"), "Software\\Adobe"};
}

}  // namespace pel
