#include "install/our_panel.h"

#include <string_view>
#include <utility>

#include "assets/panel_identity.h"

namespace pel {

ourPanel compiledPanel() {
  ourPanel panel;
#ifdef PEL_PANEL_HOST_RANGES
  panel.bundleId = PEL_PANEL_BUNDLE_ID;
  panel.version = PEL_PANEL_BUNDLE_VERSION;
  for (std::string_view id : {PEL_PANEL_EXTENSION_IDS}) panel.extensionIds.emplace_back(id);
  constexpr std::pair<std::string_view, std::string_view> hosts[] = {PEL_PANEL_HOST_RANGES};
  for (const auto& [name, version] : hosts)
    if (result<hostVersionRange> range = parseHostVersionRange(name, version); range.ok())
      panel.hosts.push_back(std::move(range).value());
#else
  panel.bundleId = "com.tovane.pelmora";
  panel.version = PEL_PANEL_VERSION_TEXT;
  panel.extensionIds = {"com.tovane.pelmora.panel"};
  hostVersionRange range;
  range.name = "AEFT";
  range.version = "[13.0,99.9]";
  range.low = {13, 0, 0, 0};
  range.high = panelVersion{99, 9, 0, 0};
  panel.hosts.push_back(range);
#endif
  return panel;
}

}  // namespace pel
