// Checks a signed panel folder as the host does before it loads the panel.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace pel {

struct verifyOptions {
  std::time_t now = 0;  // the time the certificate must be valid at without a time stamp
  // PEM certificates trusted for time-stamp authorities besides the system's roots.
  std::string timeStampRoots;
};

struct packageSignature {
  std::string signer;  // the certificate's subject, "/C=CN/O=.../CN=..."
  std::time_t notBefore = 0;
  std::time_t notAfter = 0;
  std::optional<std::time_t> timeStamp;  // a valid time stamp's time
  std::string timeStampAuthority;        // who signed that time stamp
  // Why a time stamp that is there was not used (empty when there is none or it is used): as
  // the host does, the certificate must then be valid now.
  std::string timeStampIgnored;
};

// Verifies `folder`: `mimetype` there with the one right content and listed; every file listed
// exactly once, none missing, none unlisted (folders and META-INF/signatures.xml are not listed);
// every SHA-256 digest; the digest of the canonical Manifest in SignedInfo; the RSA-SHA-1
// signature over the canonical SignedInfo under the first embedded certificate (any other
// signature method is refused, as the host refuses RSA-SHA-256); the certificate valid at the
// time of a valid time stamp, or else at `options.now`. The error names the first fault found.
// Stricter than the reference verifier in two points, both of which the format rules out and our
// signer never writes: it lets a file listed twice pass, and a mimetype with other content.
result<packageSignature> verifyPackage(const std::filesystem::path& folder,
                                       const verifyOptions& options);

// A time as the reports write it, "2026-12-17 01:22:44 UTC".
std::string utcText(std::time_t t);

}  // namespace pel
