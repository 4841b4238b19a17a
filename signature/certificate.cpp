/*
 * Reads a signer's key and certificates from DER bytes and extracts what is reported about a
 * certificate: its encoding, its subject and its times. OpenSSL objects go into holders as soon as
 * they are created, so an early return with an error releases them.
 */
#include "signature/certificate.h"

#include <openssl/err.h>

#include <string>

#include "signature/crypto.h"

namespace pel {

result<signingKey> loadPkcs12(std::string_view der, std::string_view password) {
  const unsigned char* p = bytes(der);
  pkcs12Holder file(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  if (!file) return newError("证书文件不是 PKCS#12 格式");
  // A copy of its own, because the C calls need a terminating null and the copy can be wiped
  // afterwards.
  std::string pass(password);
  // Checking the MAC first lets a wrong password have its own message. A file without a MAC goes
  // straight on to parsing.
  if (PKCS12_mac_present(file.get()) == 1 &&
      PKCS12_verify_mac(file.get(), pass.c_str(), static_cast<int>(pass.size())) != 1) {
    OPENSSL_cleanse(pass.data(), pass.size());
    ERR_clear_error();
    return newError("证书密码不正确");
  }
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* others = nullptr;
  int parsed = PKCS12_parse(file.get(), pass.c_str(), &key, &certificate, &others);
  OPENSSL_cleanse(pass.data(), pass.size());
  // Ownership is taken before the result is looked at, so each return below frees what was parsed.
  signingKey out{keyHolder(key), certificateHolder(certificate), {}};
  certificateStackHolder chain(others);
  if (parsed != 1) {
    ERR_clear_error();
    return newError("证书文件无法读取");
  }
  // Parsing can succeed on a file that holds only certificates, leaving the key null.
  if (!out.key || !out.certificate) return newError("证书文件中没有私钥及其证书");
  if (X509_check_private_key(out.certificate.get(), out.key.get()) != 1)
    return newError("证书文件中的私钥与证书不符");
  for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i) {
    X509* c = sk_X509_value(chain.get(), i);
    // sk_X509_value lends its pointer without raising the count, so the holder in the chain needs
    // a reference of its own.
    X509_up_ref(c);
    out.chain.emplace_back(c);
  }
  return out;
}

result<certificateHolder> parseCertificate(std::string_view der) {
  const unsigned char* p = bytes(der);
  certificateHolder certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  // d2i_X509 moves p past what it read; bytes left over after the certificate are refused.
  if (!certificate || p != bytes(der) + der.size())
    return newError("X509Certificate 不是有效的证书");
  return certificate;
}

std::string derOf(X509* certificate) {
  unsigned char* out = nullptr;
  // With a null output pointer i2d_X509 allocates the buffer itself, which is why it is freed
  // below.
  int length = i2d_X509(certificate, &out);
  if (length <= 0) return {};
  std::string der(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
  OPENSSL_free(out);
  return der;
}

std::string subjectLine(X509* certificate) {
  const X509_NAME* name = X509_get_subject_name(certificate);
  std::string line;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    const char* shortName = nid == NID_undef ? "?" : OBJ_nid2sn(nid);
    unsigned char* value = nullptr;
    // A value that cannot be converted gives a negative length and leaves its part empty, as in
    // "/CN=".
    int length = ASN1_STRING_to_UTF8(&value, X509_NAME_ENTRY_get_data(entry));
    line += "/";
    line += shortName;
    line += "=";
    if (length > 0) line.append(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
    OPENSSL_free(value);
  }
  return line;
}

result<std::time_t> timeOf(const ASN1_TIME* time) {
  std::tm parts{};
  // Null must be refused here, since ASN1_TIME_to_tm would take it to mean the current time.
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return newError("时间无效");
  // timegm reads the fields as UTC, where mktime would apply the machine's time zone.
  return timegm(&parts);
}

}  // namespace pel
