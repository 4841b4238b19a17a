// RFC 3161 time stamps of the signature value, as XAdES SignatureTimeStamp carries them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

// Asks the authority at `url` (plain http://) to time stamp `data`: a SHA-1 imprint as the
// reference signer asks for, a fresh nonce, the authority's certificates requested. Returns the
// DER of its TimeStampResp, which the reference signer embeds as it is, once the reply has been
// checked: granted, for this very request, signed by an authority that chains to the system's
// roots or to one of the PEM certificates in `extraRoots`.
result<std::string> requestTimeStamp(std::string_view url, std::string_view data,
                                     std::string_view extraRoots);

struct timeStampFacts {
  std::time_t time = 0;   // the authority's time
  std::string authority;  // the subject of the certificate that signed it
};

// Checks an embedded time stamp (a TimeStampResp, or a bare TimeStampToken) against `data` the
// way requestTimeStamp checks a reply, and returns its time. An error says why it cannot be
// relied on: unreadable, not over `data`, badly signed or from an authority not trusted.
result<timeStampFacts> checkTimeStamp(std::string_view der, std::string_view data,
                                      std::string_view extraRoots);

}  // namespace pel
