// SHA-256 of the container's entries: BCrypt on Windows, OpenSSL in the native build.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

using sha256Digest = std::array<uint8_t, 32>;

// Hashes whole buffers. The platform's algorithm provider is opened at the first use and kept
// until the hasher goes away, so one extraction opens it once.
class sha256Hasher {
 public:
  sha256Hasher() = default;
  sha256Hasher(sha256Hasher&& other) noexcept;
  sha256Hasher& operator=(sha256Hasher&& other) noexcept;
  sha256Hasher(const sha256Hasher&) = delete;
  sha256Hasher& operator=(const sha256Hasher&) = delete;
  ~sha256Hasher();

  // Fails only when the platform cannot hash at all.
  result<sha256Digest> digest(std::string_view data);

 private:
  void close() noexcept;
  void* provider_ = nullptr;  // BCRYPT_ALG_HANDLE on Windows; unused natively
};

// Lower-case hexadecimal, 64 characters.
std::string digestHex(const sha256Digest& digest);

}  // namespace pel
