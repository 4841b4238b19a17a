// Which of two copies of one bundle the host loads. Of the copies whose host list accepts the
// running host, the higher ExtensionBundleVersion loads; at equal versions the copy whose
// CSXS\manifest.xml was written last; then the first found, in the host's search order (its own
// extension folder, the system extension folders, then the user's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xml/panel_manifest.h"

namespace pel {

struct rivalCopy {
  std::string version;                  // ExtensionBundleVersion as written
  std::vector<hostVersionRange> hosts;  // its HostList
  uint64_t manifestTime = 0;            // FILETIME (UTC)
  bool searchedFirst = false;           // found in a folder the host searches before ours
};

// True when the host loads `rival` in place of our copy (version `ourVersion`, manifest written at
// `ourManifestTime`). With `hosts` (the detected hosts' versions) not empty, a rival whose host
// list accepts none of them never loads; with none detected, versions alone decide. A version
// that is not one to four numbers is never compared: such a rival never wins.
bool winsOverOurs(const rivalCopy& rival, const std::string& ourVersion, uint64_t ourManifestTime,
                  const std::vector<panelVersion>& hosts);

// True when one of the host list's entries for the host (AEFT) accepts `host`.
bool acceptsHost(const std::vector<hostVersionRange>& hostList, const panelVersion& host);

}  // namespace pel
