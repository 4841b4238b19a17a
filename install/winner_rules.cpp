#include "install/winner_rules.h"

#include <algorithm>
#include <optional>

namespace pel {

bool acceptsHost(const std::vector<hostVersionRange>& hostList, const panelVersion& host) {
  return std::any_of(hostList.begin(), hostList.end(), [&](const hostVersionRange& range) {
    return range.name == "AEFT" && hostRangeAccepts(range, host);
  });
}

bool winsOverOurs(const rivalCopy& rival, const std::string& ourVersion, uint64_t ourManifestTime,
                  const std::vector<panelVersion>& hosts) {
  if (!hosts.empty() && std::none_of(hosts.begin(), hosts.end(), [&](const panelVersion& host) {
        return acceptsHost(rival.hosts, host);
      }))
    return false;
  const std::optional<panelVersion> theirs = parsePanelVersion(rival.version);
  const std::optional<panelVersion> ours = parsePanelVersion(ourVersion);
  if (!theirs || !ours) return false;
  if (int order = comparePanelVersions(*theirs, *ours); order != 0) return order > 0;
  if (rival.manifestTime != ourManifestTime) return rival.manifestTime > ourManifestTime;
  return rival.searchedFirst;
}

}  // namespace pel
