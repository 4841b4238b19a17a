// The signer's certificate and key: read from PKCS#12, and what the verifier reports of them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "signature/openssl_holders.h"

namespace pel {

struct signingKey {
  keyHolder key;
  certificateHolder certificate;         // the key's own
  std::vector<certificateHolder> chain;  // the other certificates in the file, in file order
};

// The key and certificates of a PKCS#12 file's bytes. A wrong password gives an error that
// says so and never repeats the password.
result<signingKey> loadPkcs12(std::string_view der, std::string_view password);

result<certificateHolder> parseCertificate(std::string_view der);
std::string derOf(X509* certificate);

// The subject as one line, "/C=CN/O=.../CN=...", values in UTF-8.
std::string subjectLine(X509* certificate);
// An ASN.1 time as seconds since 1970 (UTC).
result<std::time_t> timeOf(const ASN1_TIME* time);

}  // namespace pel
