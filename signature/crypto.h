// Digests and RSA PKCS#1 v1.5 signatures with SHA-1, through libcrypto.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

// The bytes of `s` as OpenSSL takes them.
inline const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The raw digest of `data` with `algorithm` (EVP_sha1(), EVP_sha256(), ...).
result<std::string> digestOf(const EVP_MD* algorithm, std::string_view data);

// The RSA-SHA-1 signature of `data` with `key`, which must be an RSA key.
result<std::string> signRsaSha1(EVP_PKEY* key, std::string_view data);
// None when `signature` is the RSA-SHA-1 signature of `data` under `key`; `key` may be null (a
// certificate's key that OpenSSL could not read), which is refused as any other non-RSA key.
error verifyRsaSha1(EVP_PKEY* key, std::string_view data, std::string_view signature);

}  // namespace pel
