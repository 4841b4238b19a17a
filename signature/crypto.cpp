/*
 * Wraps libcrypto's one-shot digest, signing and verifying calls and turns their status codes into
 * errors. Signing and verifying both insist on an RSA key first, and each call uses a fresh
 * context, so nothing carries over between calls.
 */
#include "signature/crypto.h"

#include <openssl/err.h>

#include "signature/openssl_holders.h"

namespace pel {

result<std::string> digestOf(const EVP_MD* algorithm, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out, &length, algorithm, nullptr) != 1)
    return newError("摘要计算失败");
  return std::string(reinterpret_cast<const char*>(out), length);
}

result<std::string> signRsaSha1(EVP_PKEY* key, std::string_view data) {
  // Without this check a key of another type, such as EC, could produce a signature of its own
  // kind.
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
    return newError("签名密钥不是 RSA 密钥");
  digestContextHolder context(EVP_MD_CTX_new());
  size_t length = 0;
  // The second call passes no buffer and just asks for the largest signature size.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, bytes(data), data.size()) != 1)
    return newError("RSA-SHA1 签名失败");
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     bytes(data), data.size()) != 1)
    return newError("RSA-SHA1 签名失败");
  // The second signing call sets length to the bytes really written, which may be fewer than first
  // reported.
  signature.resize(length);
  return signature;
}

error verifyRsaSha1(EVP_PKEY* key, std::string_view data, std::string_view signature) {
  // OpenSSL reads a certificate whose key algorithm it does not know, and gives no key for it.
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    // Drops errors that a failed key extraction may have left in the thread's queue.
    ERR_clear_error();
    return newError("证书中没有可用的 RSA 公钥");
  }
  digestContextHolder context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key) != 1)
    return newError("RSA-SHA1 验证无法开始");
  // A mismatch gives 0 and other failures may be negative, so only exactly 1 is accepted.
  if (EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(data),
                       data.size()) != 1)
    return newError("签名值与 SignedInfo 不符");
  return {};
}

}  // namespace pel
