// The panel's package signature in the maker tool, on the build machine only (the signature
// library is native): signing an extension folder in place, and checking the signature of a
// folder or of the files that a payload unpacks to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "payload/payload_writer.h"
#include "signature/verify_package.h"

namespace pel {

struct signingSettings {
  std::filesystem::path pkcs12;          // the certificate and its key
  std::filesystem::path passwordFile;    // its first line is the PKCS#12 password
  std::string timeStampUrl;              // an RFC 3161 authority, "http://..."; empty: none
  std::filesystem::path timeStampRoots;  // PEM roots trusted for the authority besides the system's
};

// Writes `mimetype` and `META-INF/signatures.xml` into `folder`. Nothing is written when the
// certificate, the password or the authority fails; `timeStampMissing` (when given) is set to
// true when it is the time stamp asked for that did not come back, and to false otherwise.
error signFolder(const std::filesystem::path& folder, const signingSettings& settings,
                 bool* timeStampMissing = nullptr);

// The signature of a signed folder as the host checks it, now.
result<packageSignature> verifyFolder(const std::filesystem::path& folder,
                                      const std::filesystem::path& timeStampRoots);

// The same for the files of a payload: they are written to a temporary folder, removed again
// whatever the outcome, and checked there. `entries` come from a payload that passed the
// installer's checks, so their names are safe relative paths.
result<packageSignature> verifyEntries(const std::vector<payloadEntry>& entries,
                                       const std::filesystem::path& timeStampRoots);

// What a maker reads about a valid signature: one "name: value" line each for the signer, the
// validity and the time stamp.
std::string describeSignature(const packageSignature& signature);

// The same for scripts, in the tool's line form: `signer`, `not-before`, `not-after`,
// `time-stamp` (Unix seconds of a time stamp that verifies, else "none"), `time-stamp-usable`
// (1 or 0), and `time-stamp-authority` with a usable one or `time-stamp-ignored` (why it is not
// used) with one that is there but does not verify.
std::string signatureLines(const packageSignature& signature);

}  // namespace pel
