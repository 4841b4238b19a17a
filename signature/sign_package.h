// Signs a panel folder as the host ecosystem's reference signer does.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

struct signOptions {
  // An RFC 3161 time-stamp authority, "http://host[:port][/path]"; empty: no time stamp.
  std::string timeStampUrl;
  // PEM certificates trusted for the authority's reply besides the system's roots.
  std::string timeStampRoots;
};

// Writes `mimetype` and `META-INF/signatures.xml` into `folder`: a manifest of every other file
// below it (folders are not listed) with their SHA-256 digests, signed with RSA-SHA-1 by the key
// of the PKCS#12 file `pkcs12` (its bytes), its certificates embedded, and, with a time-stamp
// authority, that authority's time stamp over the signature value. The same folder and key
// always give the same signed parts, byte for byte those of the reference signer.
// Refuses, before writing anything, a file whose name the host would refuse (outside printable
// ASCII, among others), naming it; links and other special files; a wrong password; a
// time-stamp authority that does not answer with a valid time stamp. On that last refusal alone,
// `timeStampMissing` (when given) is set to true: everything else had succeeded, and a caller may
// try again later or name another authority.
error signPackage(const std::filesystem::path& folder, std::string_view pkcs12,
                  std::string_view password, const signOptions& options = {},
                  bool* timeStampMissing = nullptr);

}  // namespace pel
