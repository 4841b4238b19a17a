/*
 * Verifies a signed folder link by link: the algorithms named in SignedInfo, the digest of the
 * Manifest, the RSA signature over SignedInfo, and then the files against the Manifest. The
 * signature covers SignedInfo, SignedInfo carries the Manifest's digest and the Manifest carries
 * the files' digests, so the result rests on the whole chain. Each step returns the first error it
 * meets. The certificate's dates are judged last, because the time to judge them at may come from
 * a time stamp.
 */
#include "signature/verify_package.h"

#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "signature/base64.h"
#include "signature/certificate.h"
#include "signature/crypto.h"
#include "signature/file_io.h"
#include "signature/package_files.h"
#include "signature/package_format.h"
#include "signature/signature_document.h"
#include "signature/time_stamp.h"

namespace pel {

namespace fs = std::filesystem;

namespace {

// 1 << 30 is 1073741824 bytes (1 GiB), the limit given to readFile for each listed file, whose
// content is held in memory while it is digested.
constexpr uintmax_t maxFileSize = uintmax_t{1} << 30;

error checkSignedInfo(const signatureReading& s) {
  if (s.canonicalizationMethod != c14nAlgorithm)
    return errorf("不支持的规范化方法：%s", s.canonicalizationMethod);
  if (s.signatureMethod != rsaSha1Algorithm)
    return errorf("不支持的签名方法：%s（只接受 RSA-SHA1）", s.signatureMethod);
  if (s.referenceType != manifestType)
    return newError("SignedInfo 的 Reference 不是 Manifest 类型");
  for (const std::string& transform : s.referenceTransforms)
    if (transform != c14nAlgorithm) return errorf("不支持的 Transform：%s", transform);
  if (s.referenceDigestMethod != sha256Algorithm)
    return errorf("不支持的摘要方法：%s", s.referenceDigestMethod);
  return {};
}

// Compares decoded bytes, not base64 text; a stored digest of the wrong length simply compares
// unequal. `what` only names the item in the messages.
error checkDigest(std::string_view data, std::string_view base64Digest, std::string_view what) {
  result<std::string> expected = base64Decode(base64Digest);
  if (!expected.ok()) return errorf("%s 的摘要值无效", what);
  result<std::string> actual = digestOf(EVP_sha256(), data);
  if (!actual.ok()) return std::move(actual).err();
  if (actual.value() != expected.value()) return errorf("摘要不符：%s", what);
  return {};
}

// Every file listed once, every file there listed, every digest right.
error checkFiles(const fs::path& folder, const signatureReading& s) {
  result<std::vector<std::string>> present = filesBelow(folder);
  if (!present.ok()) return std::move(present).err();
  std::set<std::string> unlisted(present->begin(), present->end());
  // The signatures file holds the digests, so it cannot be covered by one of them and must not
  // count as unlisted.
  unlisted.erase(std::string(signaturesName));
  if (unlisted.count(std::string(mimetypeName)) == 0) return newError("缺少 mimetype");

  std::set<std::string> listed;
  for (const manifestReference& r : s.manifest) {
    result<std::string> name = nameOfUri(r.uri);
    if (!name.ok()) return std::move(name).err();
    if (!isSignableName(name.value())) return errorf("宿主不接受的文件名：%s", name.value());
    if (r.digestMethod != sha256Algorithm) return errorf("不支持的摘要方法：%s", r.digestMethod);
    // Must come before the erase below: a second listing would also erase nothing and be reported
    // as a missing file.
    if (!listed.insert(name.value()).second) return errorf("清单中重复列出：%s", name.value());
    if (name.value() == signaturesName) return errorf("清单不能列出 %s", name.value());
    // Erasing doubles as the existence test, so readFile is reached only with names the folder
    // scan returned.
    if (unlisted.erase(name.value()) == 0) return errorf("清单中的文件不存在：%s", name.value());
    result<std::string> data = readFile(folder / name.value(), maxFileSize);
    if (!data.ok()) return std::move(data).err();
    // Tested apart from the digest, because a manifest can carry a matching digest for the wrong
    // content.
    if (name.value() == mimetypeName && data.value() != mimetypeText)
      return newError("mimetype 的内容不对");
    if (error err = checkDigest(data.value(), r.digestValue, name.value())) return err;
  }
  if (listed.count(std::string(mimetypeName)) == 0) return newError("清单中没有 mimetype");
  // The set is sorted, so the name reported does not depend on the order of the folder scan.
  if (!unlisted.empty()) return errorf("文件未在清单中：%s", *unlisted.begin());
  return {};
}

}  // namespace

std::string utcText(std::time_t t) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  // The text takes 23 characters for a four-digit year: 0 gives "1970-01-01 00:00:00 UTC".
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

result<packageSignature> verifyPackage(const fs::path& folder, const verifyOptions& options) {
  result<std::string> document = readFile(folder / signaturesName, signaturesMaxSize);
  if (!document.ok())
    return wrapError(formatText("没有签名：%w", {document.err()}), document.err());
  result<signatureReading> reading = readSignatures(document.value());
  if (!reading.ok()) return std::move(reading).err();
  const signatureReading& s = reading.value();
  // Must precede the digest check, which hashes with SHA-256 whatever method the document names.
  if (error err = checkSignedInfo(s)) return err;
  if (error err = checkDigest(s.canonicalManifest, s.referenceDigestValue, "Manifest")) return err;

  result<std::string> der = base64Decode(s.certificates.front());
  if (!der.ok()) return newError("X509Certificate 不是有效的 base64");
  result<certificateHolder> certificate = parseCertificate(der.value());
  if (!certificate.ok()) return std::move(certificate).err();
  // Borrowed from `certificate`, as are the key and dates that the get0 calls return, so the
  // holder must outlive their use.
  X509* c = certificate->get();
  result<std::string> signatureValue = base64Decode(s.signatureValue);
  if (!signatureValue.ok()) return newError("SignatureValue 不是有效的 base64");
  if (error err = verifyRsaSha1(X509_get0_pubkey(c), s.canonicalSignedInfo, signatureValue.value()))
    return err;
  // Comes after the signature check, so the manifest's names and digests are acted on only once
  // they are known to be signed.
  if (error err = checkFiles(folder, s)) return err;

  packageSignature out;
  out.signer = subjectLine(c);
  result<std::time_t> notBefore = timeOf(X509_get0_notBefore(c));
  result<std::time_t> notAfter = timeOf(X509_get0_notAfter(c));
  if (!notBefore.ok() || !notAfter.ok()) return newError("证书的有效期无法读取");
  out.notBefore = notBefore.value();
  out.notAfter = notAfter.value();

  if (s.timeStamp) {
    result<std::string> token = base64Decode(*s.timeStamp);
    result<timeStampFacts> facts =
        token.ok() ? checkTimeStamp(token.value(), s.timeStampedData, options.timeStampRoots)
                   : result<timeStampFacts>(newError("时间戳不是有效的 base64"));
    // A time stamp that fails does not refuse the package: its reason is kept, and the dates are
    // judged at options.now instead.
    if (facts.ok()) {
      out.timeStamp = facts->time;
      out.timeStampAuthority = facts->authority;
    } else {
      out.timeStampIgnored = facts.err().message();
    }
  }
  // With a certificate valid from 1000 to 2000 and now at 2500, a time stamp at 1500 passes and no
  // time stamp fails. Both bounds are inclusive.
  std::time_t at = out.timeStamp.value_or(options.now);
  if (at < out.notBefore || at > out.notAfter) {
    return errorf("证书在%s（%s）不在有效期内（%s 至 %s）", out.timeStamp ? "时间戳的时间" : "现在",
                  utcText(at), utcText(out.notBefore), utcText(out.notAfter));
  }
  return out;
}

}  // namespace pel
