// The panel that this installer carries, as the host identifies it: the facts of its manifest
// that the build compiles in. The checks of the host before and after an install compare the
// copies they find with it.
#pragma once

#include <string>
#include <vector>

#include "xml/panel_manifest.h"

namespace pel {

struct ourPanel {
  std::string bundleId;
  std::string version;  // ExtensionBundleVersion as written
  std::vector<std::string> extensionIds;
  std::vector<hostVersionRange> hosts;
};

// The compiled-in panel's facts.
ourPanel compiledPanel();

}  // namespace pel
