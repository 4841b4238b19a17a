// `pelmora-payload identity <payload | installer | folder>`: the panel's identity as its manifest
// (CSXS/manifest.xml) states it, read with the installer's own manifest reader, in the tool's
// machine-readable form. The build compiles the panel's identity in from this output.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "xml/panel_manifest.h"

namespace pel {

// The lines of `facts`: bundle-id, bundle-version, extension-id (one per extension), host (one
// per host, as "AEFT [13.0,99.9]"), runtime (as "CSXS 6.0"), menu. A value the manifest does
// not hold (no version, no menu) has no line.
std::string identityLines(const manifestFacts& facts);

// The manifest's facts from a payload file or a built installer (the container passing every
// check that `verify` makes of it before the signature) or from the extension folder it is
// packed from.
result<manifestFacts> readIdentity(const std::filesystem::path& input);

}  // namespace pel
