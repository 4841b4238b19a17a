/*
 * Tests verifyPackage on copies of a signed reference folder and on folders signed during the
 * test. The helpers cut the manifest into its Reference elements, join them again and sign the
 * changed document anew. Re-signing lets a change get past the Manifest digest and the signature,
 * so that the rule under test is the one that answers. Cases that leave out that step expect one
 * of those two earlier checks to fail, or change something the signature does not depend on.
 */
#include "signature/verify_package.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "signature/base64.h"
#include "signature/crypto.h"
#include "signature/package_format.h"
#include "signature/sign_package.h"
#include "signature/test/signature_test_support.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

constexpr std::time_t referenceNotBefore = 1797407133;  // 2026-12-16 07:45:33 UTC
// The difference is 630720000 seconds, 7300 days or 20 times 365; the five leap days between
// explain 16 December becoming 11 December. Tests that check the reference certificate at the
// current time need a clock between these two values.
constexpr std::time_t referenceNotAfter = 2428127133;   // 2046-12-11 07:45:33 UTC

std::string signatures(const fs::path& folder) {
  return readBytes(folder / signaturesName);
}

// The digest is a parameter so that a case can make a genuine RSA-SHA-256 signature; the default
// is what verifyPackage accepts.
void resign(const fs::path& folder, std::string document, const EVP_MD* digest = EVP_sha1()) {
  writeBytes(folder / signaturesName,
             resigned(std::move(document), throwawayPkcs12(), throwawayPassword(), digest));
}

// The manifest's Reference elements, in order, and the text around them.
struct manifestParts {
  std::string before;
  std::vector<std::string> references;
  std::string after;
};

// The part before ends at the first "<Reference URI=", and the part after begins with
// "</Manifest>" itself. Text between the references is not kept, so joinManifest restores the
// document exactly only if there is none.
manifestParts splitManifest(const std::string& document) {
  size_t start = document.find("<Reference URI=");
  size_t end = document.find("</Manifest>");
  manifestParts parts{document.substr(0, start), {}, document.substr(end)};
  // The lazy match stops at the first closing tag, so each element is a match of its own. A dot
  // does not match a line end here, so a Reference must stand on one line.
  std::regex reference("<Reference URI=.*?</Reference>");
  std::string body = document.substr(start, end - start);
  for (std::sregex_iterator it(body.begin(), body.end(), reference), last; it != last; ++it)
    parts.references.push_back(it->str());
  return parts;
}

std::string joinManifest(const manifestParts& parts) {
  std::string out = parts.before;
  for (const std::string& r : parts.references) out += r;
  return out + parts.after;
}

std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// A manifest Reference to `uri` for a file that holds `content`.
std::string referenceTo(const std::string& uri, std::string_view content = "x") {
  // The URI goes in as given, so the caller chooses its spelling. The digest is of `content`,
  // which must equal what the case writes to the file if the digest check is to pass.
  result<std::string> digest = digestOf(EVP_sha256(), content);
  return "<Reference URI=\"" + uri + "\"><DigestMethod Algorithm=\"" +
         std::string(sha256Algorithm) + "\"/><DigestValue>" + base64Encode(digest.value()) +
         "</DigestValue></Reference>";
}

TEST(VerifyPackage, AcceptsTheReferenceFolder) {
  result<packageSignature> s = verifyPackage(referenceFolder(), {std::time(nullptr), ""});
  ASSERT_TRUE(s.ok()) << s.err().message();
  EXPECT_EQ(s->signer, "/C=CN/O=Tovane test/CN=Pelmora panel throw-away test key");
  EXPECT_EQ(s->notBefore, referenceNotBefore);
  EXPECT_EQ(s->notAfter, referenceNotAfter);
  EXPECT_FALSE(s->timeStamp);
  EXPECT_EQ(s->timeStampIgnored, "");
}

// The changes the reference verifier was tried with, and more. Each starts from a copy of the
// reference folder; `refusal` is a part of the expected message, or empty where the folder must
// be accepted. A file listed twice and a mimetype with other content are refused here though the
// reference verifier lets them pass (signature_oracle_test shows it).
TEST(VerifyPackage, JudgesEachChange) {
  struct change {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* refusal;
  };
  const change changes[] = {
      {"nothing", [](const fs::path&) {}, ""},
      {"one byte of one file", [](const fs::path& f) { writeBytes(f / "alpha.txt", "b\n"); },
       "摘要不符：alpha.txt"},
      {"a file added", [](const fs::path& f) { writeBytes(f / "CSXS/extra.js", ""); },
       "文件未在清单中：CSXS/extra.js"},
      {"mimetype removed", [](const fs::path& f) { fs::remove(f / mimetypeName); },
       "缺少 mimetype"},
      {"a listed file removed", [](const fs::path& f) { fs::remove(f / "q'uote.txt"); },
       "清单中的文件不存在：q'uote.txt"},
      {"mimetype not listed (re-signed)",
       [](const fs::path& f) {
         manifestParts m = splitManifest(signatures(f));
         // Relies on mimetype being the first reference. The file stays in the folder, so the test
         // for its listing answers and not the one for its presence.
         m.references.erase(m.references.begin());
         resign(f, joinManifest(m));
       },
       "清单中没有 mimetype"},
      {"manifest in reverse order (re-signed)",
       [](const fs::path& f) {
         manifestParts m = splitManifest(signatures(f));
         // Accepted because checkFiles works with sets and never compares the order; the new
         // signature is needed because the Manifest's own digest changes.
         std::reverse(m.references.begin(), m.references.end());
         resign(f, joinManifest(m));
       },
       ""},
      {"signatures.xml with LF line ends",
       [](const fs::path& f) {
         // Needs no new signature: XML reads CR LF and LF as the same line end, so the canonical
         // text is the same.
         writeBytes(f / signaturesName, withoutCarriageReturns(signatures(f)));
       },
       ""},
      {"RSA-SHA-256 signature method (re-signed)",
       [](const fs::path& f) {
         std::string s = signatures(f);
         // Two steps turn 2000/09/xmldsig#rsa-sha1 into 2001/04/xmldsig-more#rsa-sha256. The
         // second search finds its text only after the first replacement has written
         // "xmldsig-more". The lengths 16 and 20 are those of the texts searched for.
         s.replace(s.find("xmldsig#rsa-sha1"), 16, "xmldsig-more#rsa-sha256");
         s.replace(s.find("2000/09/xmldsig-more"), 20, "2001/04/xmldsig-more");
         resign(f, s, EVP_sha256());
       },
       "不支持的签名方法"},
      {"a UTF-8 name listed raw (re-signed)",
       [](const fs::path& f) {
         writeBytes(f / "caf\xC3\xA9.txt", "x");
         manifestParts m = splitManifest(signatures(f));
         // The file exists and its digest is right, which leaves the name as the reason for
         // refusal.
         m.references.push_back(referenceTo("caf\xC3\xA9.txt"));
         resign(f, joinManifest(m));
       },
       "宿主不接受的文件名"},
      {"a UTF-8 name listed percent-encoded (re-signed)",
       [](const fs::path& f) {
         writeBytes(f / "caf\xC3\xA9.txt", "x");
         manifestParts m = splitManifest(signatures(f));
         // The encoded spelling must meet the same refusal, since checkFiles tests the name that
         // nameOfUri returns and not the URI as written.
         m.references.push_back(referenceTo("caf%C3%A9.txt"));
         resign(f, joinManifest(m));
       },
       "宿主不接受的文件名"},
      {"a file listed twice (re-signed)",
       [](const fs::path& f) {
         manifestParts m = splitManifest(signatures(f));
         // Index 1 is the entry for 100%.txt, as the expected message shows. Its first listing
         // passes every check, so the repeat is what gets refused.
         m.references.push_back(m.references[1]);
         resign(f, joinManifest(m));
       },
       "清单中重复列出：100%.txt"},
      {"mimetype with a line end (re-signed)",
       [](const fs::path& f) {
         writeBytes(f / mimetypeName, std::string(mimetypeText) + "\n");
         manifestParts m = splitManifest(signatures(f));
         // File and digest change together, so the digests agree and the content rule alone can
         // refuse the folder.
         m.references[0] = referenceTo("mimetype", std::string(mimetypeText) + "\n");
         resign(f, joinManifest(m));
       },
       "mimetype 的内容不对"},
      {"the manifest changed, not re-signed",
       [](const fs::path& f) {
         manifestParts m = splitManifest(signatures(f));
         std::reverse(m.references.begin(), m.references.end());
         // The files still match their digests, but the Manifest's text is no longer the one
         // SignedInfo holds the digest of.
         writeBytes(f / signaturesName, joinManifest(m));
       },
       "摘要不符：Manifest"},
      {"SignedInfo changed, not re-signed",
       [](const fs::path& f) {
         manifestParts m = splitManifest(signatures(f));
         std::reverse(m.references.begin(), m.references.end());
         // SignedInfo is made to fit the reversed manifest, and then the old signature value is
         // put back. The Manifest digest therefore matches, and the check of the signature value
         // is what fails.
         std::string s =
             resigned(joinManifest(m), throwawayPkcs12(), throwawayPassword(), EVP_sha1());
         std::string old = signatures(f);
         size_t start = old.find("<SignatureValue");
         size_t end = old.find("</SignatureValue>");
         s.replace(s.find("<SignatureValue"),
                   s.find("</SignatureValue>") - s.find("<SignatureValue"),
                   old.substr(start, end - start));
         writeBytes(f / signaturesName, s);
       },
       "签名值与 SignedInfo 不符"},
      // OpenSSL reads such a certificate and has no key for it.
      {"a certificate whose key algorithm is unknown",
       [](const fs::path& f) {
         std::string s = signatures(f);
         // 17 is the length of "<X509Certificate>", so `start` is at the first base64 character.
         size_t start = s.find("<X509Certificate>") + 17;
         size_t end = s.find("</X509Certificate>");
         std::string der = base64Decode(s.substr(start, end - start)).value();
         const std::string rsaEncryption("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);
         // Offset 8 is the last of the nine bytes searched for. A final number of 127 still fits
         // in one DER byte, so no length field in the certificate has to change.
         der[der.find(rsaEncryption) + 8] = '\x7F';  // 1.2.840.113549.1.1.127
         s.replace(start, end - start, base64Encode(der, 64, "\r\n", true));
         writeBytes(f / signaturesName, s);
       },
       "证书中没有可用的 RSA 公钥"},
      {"no signatures.xml", [](const fs::path& f) { fs::remove(f / signaturesName); }, "没有签名"},
  };
  for (const change& c : changes) {
    // A new folder for each case keeps one change from showing up in the next.
    scratchFolder work;
    copyFolder(referenceFolder(), work.path());
    c.make(work.path());
    result<packageSignature> s = verifyPackage(work.path(), {std::time(nullptr), ""});
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(s.ok()) << c.what << ": " << s.err().message();
    } else {
      // Reading the error below needs a failed result, so this is an ASSERT; it ends the whole
      // test and the cases after it do not run.
      ASSERT_FALSE(s.ok()) << c.what;
      EXPECT_NE(s.err().message().find(c.refusal), std::string::npos)
          << c.what << ": " << s.err().message();
    }
  }
}

// The reference verifier accepts a certificate made elsewhere: a 3072-bit key signing with
// SHA-256 in its certificate, itself still signing the package with RSA-SHA-1.
TEST(VerifyPackage, AcceptsAnotherSelfSignedCertificate) {
  scratchFolder work;
  copyUnsignedReference(work.path());
  std::time_t now = std::time(nullptr);
  // Valid from an hour ago until a day from now, so `now` lies well inside the window.
  std::string p12 = makePkcs12("Pelmora other key", now - 3600, now + 86400, "pw", 3072);
  // signPackage returns an error that converts to false on success.
  ASSERT_FALSE(signPackage(work.path(), p12, "pw"));
  result<packageSignature> s = verifyPackage(work.path(), {now, ""});
  ASSERT_TRUE(s.ok()) << s.err().message();
  EXPECT_EQ(s->signer, "/O=Pelmora tests/CN=Pelmora other key");
}

// Without a time stamp the certificate must be valid at the time of checking.
TEST(VerifyPackage, RefusesACertificateOutsideItsValidityWithoutATimeStamp) {
  scratchFolder work;
  copyUnsignedReference(work.path());
  std::time_t now = std::time(nullptr);
  // Valid from 48 to 24 hours ago. The checks below place the time after it (now), before it (72
  // hours ago) and inside it (36 hours ago), all from one reading of the clock so that the
  // distances are exact.
  std::string p12 = makePkcs12("Pelmora expired key", now - 2 * 86400, now - 86400, "pw");
  ASSERT_FALSE(signPackage(work.path(), p12, "pw"));

  result<packageSignature> expired = verifyPackage(work.path(), {now, ""});
  ASSERT_FALSE(expired.ok());
  EXPECT_NE(expired.err().message().find("不在有效期内"), std::string::npos)
      << expired.err().message();
  EXPECT_FALSE(verifyPackage(work.path(), {now - 3 * 86400, ""}).ok()) << "not yet valid";
  EXPECT_TRUE(verifyPackage(work.path(), {now - 36 * 3600, ""}).ok()) << "valid then";
}

}  // namespace
}  // namespace pel
