#include "signature/sign_package.h"

#include <gtest/gtest.h>

#include <vector>

#include "signature/package_format.h"
#include "signature/signature_document.h"
#include "signature/test/signature_test_support.h"
#include "signature/verify_package.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

TEST(SignPackage, GivesTheReferenceSignersBytes) {
  scratchFolder work;
  copyUnsignedReference(work.path());
  ASSERT_FALSE(signPackage(work.path(), throwawayPkcs12(), throwawayPassword()));

  signatureReading ours = readingOf(work.path());
  signatureReading theirs = readingOf(referenceFolder());
  EXPECT_EQ(ours.canonicalSignedInfo, theirs.canonicalSignedInfo);
  EXPECT_EQ(ours.canonicalManifest, theirs.canonicalManifest);
  EXPECT_EQ(ours.signatureValue, theirs.signatureValue);
  // Not only the signed parts: the whole file, line ends and all, and the mimetype.
  EXPECT_EQ(readBytes(work.path() / signaturesName), readBytes(referenceFolder() / signaturesName));
  EXPECT_EQ(readBytes(work.path() / mimetypeName), readBytes(referenceFolder() / mimetypeName));
}

// Signing an already signed folder replaces the old signature and never lists it.
TEST(SignPackage, SigningAgainGivesTheSameBytes) {
  scratchFolder work;
  copyFolder(referenceFolder(), work.path());
  writeBytes(work.path() / mimetypeName, "application/zip\n");
  ASSERT_FALSE(signPackage(work.path(), throwawayPkcs12(), throwawayPassword()));
  EXPECT_EQ(readBytes(work.path() / signaturesName), readBytes(referenceFolder() / signaturesName));
  EXPECT_EQ(readBytes(work.path() / mimetypeName), mimetypeText);
}

// The order and the URIs the reference signer gave for these names (ZXPSignCmd 4.1.1 under
// Wine): folder by folder, letters compared as upper case, a folder's files where its name
// sorts, unreserved characters as they are and every other byte as lower-case %xx.
TEST(SignPackage, ListsAwkwardNamesInTheReferenceOrderAndVerifies) {
  scratchFolder work;
  for (const char* name :
       {"c c.txt",  "c!c.txt", "c#c.txt", "c%c.txt", "c&c.txt", "c'c.txt", "c+c.txt",     "c,c.txt",
        "c-c.txt",  "c.c.txt", "c;c.txt", "c=c.txt", "c@c.txt", "c[c.txt", "c^c.txt",     "c_c.txt",
        "c`c.txt",  "c{c.txt", "c~c.txt", "AB.txt",  "aB.txt",  "ab.txt",  "d/e/f/g.txt", "d/e.txt",
        "d/E2.txt", ".dot",    "a/z.txt", "a b.txt", "_x.txt"})
    writeBytes(work.path() / name, name);
  fs::create_directories(work.path() / "empty" / "folder");
  ASSERT_FALSE(signPackage(work.path(), throwawayPkcs12(), throwawayPassword()));

  std::vector<std::string> uris;
  for (const manifestReference& r : readingOf(work.path()).manifest) uris.push_back(r.uri);
  std::vector<std::string> expected = {
      "mimetype",  ".dot",      "a/z.txt",     "a%20b.txt", "AB.txt",    "aB.txt",
      "ab.txt",    "c%20c.txt", "c%21c.txt",   "c%23c.txt", "c%25c.txt", "c%26c.txt",
      "c%27c.txt", "c%2bc.txt", "c%2cc.txt",   "c-c.txt",   "c.c.txt",   "c%3bc.txt",
      "c%3dc.txt", "c%40c.txt", "c%5bc.txt",   "c%5ec.txt", "c_c.txt",   "c%60c.txt",
      "c%7bc.txt", "c~c.txt",   "d/e/f/g.txt", "d/e.txt",   "d/E2.txt",  "_x.txt"};
  EXPECT_EQ(uris, expected);

  result<packageSignature> verified = verifyPackage(work.path(), {std::time(nullptr), ""});
  EXPECT_TRUE(verified.ok()) << verified.err().message();
}

// The host refuses every form of a name outside printable ASCII, and Windows has no file of
// the other names: signing refuses them before writing anything, naming the file.
TEST(SignPackage, RefusesNamesTheHostRefuses) {
  for (const char* name : {"caf\xC3\xA9.txt", "d/\xE4\xB8\xAD/x.txt", "tab\there.txt", "q?.txt",
                           "a:b.txt", "back\\slash.txt", "star*.txt"}) {
    scratchFolder work;
    writeBytes(work.path() / "index.html", "<p>");
    writeBytes(work.path() / name, "x");
    error err = signPackage(work.path(), throwawayPkcs12(), throwawayPassword());
    ASSERT_TRUE(err) << name;
    EXPECT_NE(err.message().find(name), std::string::npos) << err.message();
    EXPECT_FALSE(fs::exists(work.path() / mimetypeName)) << name;
    EXPECT_FALSE(fs::exists(work.path() / "META-INF")) << name;
  }
}

TEST(SignPackage, RefusesAWrongPasswordAndLinksWritingNothing) {
  scratchFolder work;
  copyUnsignedReference(work.path());
  error err = signPackage(work.path(), throwawayPkcs12(), "not the password");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "证书密码不正确");
  EXPECT_EQ(err.message().find("not the password"), std::string::npos);

  fs::create_symlink("alpha.txt", work.path() / "link.txt");
  err = signPackage(work.path(), throwawayPkcs12(), throwawayPassword());
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("link.txt"), std::string::npos) << err.message();
  EXPECT_FALSE(fs::exists(work.path() / mimetypeName));
  EXPECT_FALSE(fs::exists(work.path() / "META-INF"));

  EXPECT_TRUE(signPackage(work.path(), "not a PKCS#12 file", throwawayPassword()));
}

}  // namespace
}  // namespace pel
