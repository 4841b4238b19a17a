#include "install/our_panel.h"

#include <string_view>
#include <utility>

#include "assets/panel_identity.h"

namespace pel {

ourPanel compiledPanel() {
  ourPanel panel;
  panel.bundleId = PEL_PANEL_BUNDLE_ID;
  panel.version = PEL_PANEL_BUNDLE_VERSION;
  for (std::string_view id : {PEL_PANEL_EXTENSION_IDS}) panel.extensionIds.emplace_back(id);
  constexpr std::pair<std::string_view, std::string_view> hosts[] = {PEL_PANEL_HOST_RANGES};
  // The build read each range with the same function: none is refused here.
  for (const auto& [name, version] : hosts)
    if (result<hostVersionRange> range = parseHostVersionRange(name, version); range.ok())
      panel.hosts.push_back(std::move(range).value());
  return panel;
}

}  // namespace pel
