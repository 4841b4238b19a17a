#include "payload/payload_digest.h"

#include <utility>

#ifdef _WIN32
#include "base/bcrypt_library.h"
#else
#include <openssl/evp.h>
#endif

namespace pel {

sha256Hasher::sha256Hasher(sha256Hasher&& other) noexcept
    : provider_(std::exchange(other.provider_, nullptr)) {}

sha256Hasher::~sha256Hasher() {
  close();
}

sha256Hasher& sha256Hasher::operator=(sha256Hasher&& other) noexcept {
  if (this != &other) {
    close();
    provider_ = std::exchange(other.provider_, nullptr);
  }
  return *this;
}

#ifdef _WIN32

namespace {

error hashFailure(NTSTATUS status) {
  return errorf("SHA-256 计算失败：NTSTATUS %d", static_cast<uint32_t>(status));
}

}  // namespace

void sha256Hasher::close() noexcept {
  // A provider was opened, so bcrypt is there.
  if (provider_ != nullptr) bcrypt()->closeAlgorithmProvider(provider_, 0);
  provider_ = nullptr;
}

result<sha256Digest> sha256Hasher::digest(std::string_view data) {
  const bcryptFunctions* functions = bcrypt();
  if (functions == nullptr) return hashFailure(STATUS_DLL_NOT_FOUND);
  if (provider_ == nullptr) {
    BCRYPT_ALG_HANDLE provider = nullptr;
    NTSTATUS status =
        functions->openAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) return hashFailure(status);
    provider_ = provider;
  }
  // Entries are at most 8 MiB, far below BCrypt's ULONG length.
  sha256Digest out{};
  NTSTATUS status = functions->hash(
      provider_, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
      static_cast<ULONG>(data.size()), out.data(), static_cast<ULONG>(out.size()));
  if (!BCRYPT_SUCCESS(status)) return hashFailure(status);
  return out;
}

#else

void sha256Hasher::close() noexcept {}

result<sha256Digest> sha256Hasher::digest(std::string_view data) {
  sha256Digest out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != out.size()) {
    return newError("SHA-256 计算失败");
  }
  return out;
}

#endif

std::string digestHex(const sha256Digest& digest) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace pel
