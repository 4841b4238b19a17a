// The facts of a panel's CSXS/manifest.xml that the build and the installer act on, read with the
// strict reader: the bundle's identity and version, its extensions, the hosts and host versions
// it accepts, the runtimes it needs and the name the host's Window > Extensions menu shows.
// Manifests come from outside (an installed copy may be anyone's): any document up to
// manifestMaxBytes is read within the reader's bounds or refused, never trusted further.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pel {

inline constexpr size_t manifestMaxBytes = size_t{1} << 20;

// A panel or host version: one to four decimal numbers separated by dots ("5", "13.0",
// "5.0.0.1"); the numbers that are not written count as 0.
using panelVersion = std::array<uint32_t, 4>;

// Nothing for anything that is not one to four numbers of at most nine digits each.
std::optional<panelVersion> parsePanelVersion(std::string_view text);
// Number by number: negative, 0 or positive as a is lower than, equal to or higher than b.
int comparePanelVersions(const panelVersion& a, const panelVersion& b);

// One <Host Name=".." Version=".."/> of the <HostList>. Version is either a single version (that
// one and every later one) or a range "[low,high]" where a bracket includes its bound and a
// parenthesis excludes it; a range whose low bound lies above its high one accepts no host.
struct hostVersionRange {
  std::string name;     // "AEFT"
  std::string version;  // as written, white space removed: "[13.0,99.9]", "13.0"
  panelVersion low{};
  std::optional<panelVersion> high;  // nothing: no upper bound
  bool lowInclusive = true;
  bool highInclusive = true;
};

// The range of host `name` written as `version` (white space anywhere in it is dropped), as a
// <Host> states it; refused when it is neither a version nor a range of two.
result<hostVersionRange> parseHostVersionRange(std::string_view name, std::string_view version);

// Whether `range` accepts a host of version `host`.
bool hostRangeAccepts(const hostVersionRange& range, const panelVersion& host);

struct manifestFacts {
  // Attribute values below are as written, white space at both ends removed.
  std::string bundleId;       // ExtensionManifest/@ExtensionBundleId
  std::string bundleVersion;  // ExtensionManifest/@ExtensionBundleVersion; "" when absent
  std::vector<std::string> extensionIds;  // ExtensionList/Extension/@Id, in document order
  std::vector<hostVersionRange> hosts;    // ExecutionEnvironment/HostList/Host
  std::vector<std::string> runtimes;      // RequiredRuntime as "<Name> <Version>": "CSXS 6.0"
  std::string menu;  // the first DispatchInfo's UI/Menu text, CDATA and references resolved,
                     // white space at both ends removed
};

// The facts of a manifest document. Refused, with a message that says what is wrong: a document
// larger than manifestMaxBytes, one the reader refuses, a root that is not <ExtensionManifest>,
// no ExtensionBundleId, an Extension without Id, a Host or RequiredRuntime without Name or
// Version, a host version that is neither a version nor a range of two. Elements are matched by
// their names as written: panel manifests use no namespace prefixes.
result<manifestFacts> readManifestFacts(std::string_view document);

}  // namespace pel
