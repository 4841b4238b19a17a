/*
 * Obtains RFC 3161 time stamps over HTTP and checks them, whether just received or embedded
 * earlier. requestTimeStamp encodes a request, posts it, compares the reply with that request and
 * passes it on to checkTimeStamp, so a new stamp meets the same imprint, signature and trust
 * checks as a stored one. OpenSSL's error queue is shared by these steps; it is emptied after
 * expected failures so that an old entry does not pass for the reason of a later one.
 */
#include "signature/time_stamp.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <utility>

#include "signature/certificate.h"
#include "signature/crypto.h"
#include "signature/http_post.h"
#include "signature/openssl_holders.h"

namespace pel {

namespace {

using bignumHolder = std::unique_ptr<BIGNUM, opensslDeleter<BN_free>>;

// The reason at the front of OpenSSL's error queue, which is then emptied.
std::string opensslReason() {
  unsigned long code = ERR_peek_last_error();
  // The text belongs to OpenSSL's string tables and not to the queue, so it remains usable after
  // the queue is cleared.
  const char* reason = code == 0 ? nullptr : ERR_reason_error_string(code);
  ERR_clear_error();
  return reason == nullptr ? "未知原因" : reason;
}

// The extra roots add to the system's default ones and do not replace them.
result<certificateStoreHolder> trustedRoots(std::string_view extraRoots) {
  certificateStoreHolder store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1)
    return newError("无法建立证书信任库");
  // No extra roots is a normal case; text that was given but holds no certificate is an error,
  // reported below.
  if (extraRoots.empty()) return store;
  bioHolder in(BIO_new_mem_buf(extraRoots.data(), static_cast<int>(extraRoots.size())));
  int added = 0;
  // The store takes its own reference to each certificate, so the holder can release its one every
  // round.
  while (certificateHolder c{PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)}) {
    if (X509_STORE_add_cert(store.get(), c.get()) != 1) return newError("无法加入信任的根证书");
    ++added;
  }
  ERR_clear_error();  // the end of the PEM text reads as an error
  if (added == 0) return newError("信任的根证书不是 PEM 证书");
  return store;
}

// Checks `token`'s signature and the chain of its signer; the signer's certificates come from
// the token itself, which is why the request asks for them.
error verifySignature(PKCS7* token, std::string_view extraRoots) {
  result<certificateStoreHolder> store = trustedRoots(extraRoots);
  if (!store.ok()) return std::move(store).err();
  timeStampVerifyHolder context(TS_VERIFY_CTX_new());
  if (!context) return newError("时间戳验证无法开始");
  // Imprint and nonce are not asked for here: checkTimeStamp compares the imprint itself, and an
  // embedded stamp comes without the request whose nonce it answered.
  TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_SIGNATURE | TS_VFY_VERSION);
  TS_VERIFY_CTX_set_store(context.get(), store->release());  // the context owns it now
  if (TS_RESP_verify_token(context.get(), token) != 1)
    return errorf("时间戳的签名无法验证：%s", opensslReason());
  return {};
}

// The returned stack is ours but its certificates belong to the token, so the token must live
// until subjectLine has run. A token without a signer gives an empty string, not an error.
std::string signerOf(PKCS7* token) {
  borrowedCertificatesHolder signers(PKCS7_get0_signers(token, nullptr, 0));
  ERR_clear_error();
  if (!signers || sk_X509_num(signers.get()) < 1) return {};
  return subjectLine(sk_X509_value(signers.get(), 0));
}

result<std::string> encodedRequest(std::string_view data, ASN1_INTEGER* nonce) {
  result<std::string> digest = digestOf(EVP_sha1(), data);
  if (!digest.ok()) return std::move(digest).err();
  timeStampRequestHolder request(TS_REQ_new());
  messageImprintHolder imprint(TS_MSG_IMPRINT_new());
  algorithmHolder algorithm(X509_ALGOR_new());
  // The TS setters copy what they are given, so imprint, algorithm and the caller's nonce stay
  // with their holders. The chain stops at the first call that fails.
  if (!request || !imprint || !algorithm ||
      X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha1), V_ASN1_NULL, nullptr) != 1 ||
      TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
      TS_MSG_IMPRINT_set_msg(imprint.get(), reinterpret_cast<unsigned char*>(digest->data()),
                             static_cast<int>(digest->size())) != 1 ||
      TS_REQ_set_version(request.get(), 1) != 1 ||
      TS_REQ_set_msg_imprint(request.get(), imprint.get()) != 1 ||
      TS_REQ_set_nonce(request.get(), nonce) != 1 || TS_REQ_set_cert_req(request.get(), 1) != 1)
    return newError("无法生成时间戳请求");
  unsigned char* der = nullptr;
  int length = i2d_TS_REQ(request.get(), &der);
  if (length <= 0) return newError("无法生成时间戳请求");
  std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}

result<integerHolder> freshNonce() {
  unsigned char random[8];
  if (RAND_bytes(random, sizeof random) != 1) return newError("无法生成随机数");
  // Reads the bytes as one unsigned big-endian number, so the nonce lies between 0 and 2^64 - 1.
  // Bytes 00 00 00 00 00 00 01 2C give 300.
  bignumHolder number(BN_bin2bn(random, sizeof random, nullptr));
  // A failed conversion passes null along, so the one check below covers both steps.
  integerHolder nonce(number ? BN_to_ASN1_INTEGER(number.get(), nullptr) : nullptr);
  if (!nonce) return newError("无法生成随机数");
  return nonce;
}

}  // namespace

result<std::string> requestTimeStamp(std::string_view url, std::string_view data,
                                     std::string_view extraRoots) {
  result<integerHolder> nonce = freshNonce();
  if (!nonce.ok()) return std::move(nonce).err();
  result<std::string> request = encodedRequest(data, nonce->get());
  if (!request.ok()) return std::move(request).err();
  result<std::string> reply = httpPost(url, "application/timestamp-query", request.value());
  if (!reply.ok()) return wrapError(formatText("时间戳请求失败：%w", {reply.err()}), reply.err());

  const unsigned char* p = bytes(reply.value());
  timeStampResponseHolder response(d2i_TS_RESP(nullptr, &p, static_cast<long>(reply->size())));
  // d2i_TS_RESP moves p past what it has read. The reply is returned byte for byte, so anything
  // left over after the response is refused.
  if (!response || p != bytes(reply.value()) + reply->size()) {
    ERR_clear_error();
    return newError("时间戳服务器的回答不是 RFC 3161 时间戳");
  }
  // The request fixes the imprint, the nonce and the version that the reply must carry.
  const unsigned char* q = bytes(request.value());
  // Decoded from the very bytes that were posted, so the reply is compared with what the authority
  // was sent.
  timeStampRequestHolder sent(d2i_TS_REQ(nullptr, &q, static_cast<long>(request->size())));
  timeStampVerifyHolder context(sent ? TS_REQ_to_TS_VERIFY_CTX(sent.get(), nullptr) : nullptr);
  if (!context) return newError("时间戳验证无法开始");
  // The signature is checked below, with the trusted roots.
  TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_VERSION | TS_VFY_IMPRINT | TS_VFY_NONCE);
  // This looks at the response status as well, so a request the authority rejected also ends here.
  if (TS_RESP_verify_response(context.get(), response.get()) != 1)
    return errorf("时间戳服务器的回答与请求不符：%s", opensslReason());
  // Only the outcome counts here; the facts are dropped and the raw reply is returned.
  result<timeStampFacts> facts = checkTimeStamp(reply.value(), data, extraRoots);
  if (!facts.ok()) return std::move(facts).err();
  return std::move(reply).value();
}

result<timeStampFacts> checkTimeStamp(std::string_view der, std::string_view data,
                                      std::string_view extraRoots) {
  const unsigned char* end = bytes(der) + der.size();
  const unsigned char* p = bytes(der);
  timeStampResponseHolder response(d2i_TS_RESP(nullptr, &p, static_cast<long>(der.size())));
  pkcs7Holder bare;
  PKCS7* token = nullptr;
  // The bytes count as a response only if they are used up to the end. Otherwise they are read
  // from the start again as a bare token, under the same condition.
  if (response && p == end) {
    long status =
        ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get())));
    // Status 0 is granted and 1 is granted with modifications; the others carry no usable stamp.
    if (status != 0 && status != 1) return newError("时间戳未被批准");
    // Borrowed: the token belongs to response, or to bare in the other branch, so both holders
    // stay in scope until the return. A response without a token gives null, which is refused
    // below.
    token = TS_RESP_get_token(response.get());
  } else {
    p = bytes(der);
    bare.reset(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
    if (bare && p == end) token = bare.get();
  }
  // For a bare token the first attempt fails as a matter of course, and its error must not appear
  // as the reason of a later failure.
  ERR_clear_error();
  if (token == nullptr) return newError("时间戳无法读取");

  timeStampInfoHolder info(PKCS7_to_TS_TST_INFO(token));
  if (!info) {
    ERR_clear_error();
    return newError("时间戳无法读取");
  }
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
  // The stamp itself names its digest, so an embedded one need not use the SHA-1 that
  // encodedRequest asks for.
  const EVP_MD* algorithm = EVP_get_digestbyobj(TS_MSG_IMPRINT_get_algo(imprint)->algorithm);
  if (algorithm == nullptr) return newError("时间戳使用了未知的摘要算法");
  result<std::string> digest = digestOf(algorithm, data);
  if (!digest.ok()) return std::move(digest).err();
  const ASN1_OCTET_STRING* stamped = TS_MSG_IMPRINT_get_msg(imprint);
  // Length and content must both match, so a shortened imprint is not accepted as a prefix.
  if (std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(stamped)),
                       static_cast<size_t>(ASN1_STRING_length(stamped))) != digest.value())
    return newError("时间戳不是对此签名值的时间戳");
  // Comes before the time and the signer's name are read, so neither is returned from a token
  // whose signature or chain failed.
  if (error err = verifySignature(token, extraRoots)) return err;

  result<std::time_t> time = timeOf(TS_TST_INFO_get_time(info.get()));
  if (!time.ok()) return std::move(time).err();
  return timeStampFacts{time.value(), signerOf(token)};
}

}  // namespace pel
