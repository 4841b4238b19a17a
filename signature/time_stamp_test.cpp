#include "signature/time_stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "signature/base64.h"
#include "signature/http_post.h"
#include "signature/package_format.h"
#include "signature/sign_package.h"
#include "signature/signature_document.h"
#include "signature/test/canned_http_server.h"
#include "signature/test/signature_test_support.h"
#include "signature/verify_package.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

class TimeStamp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(authority.running()) << "the loopback authority did not start";
  }

  // The reference folder's files signed with the throw-away key, time stamped.
  error signStamped(const fs::path& folder, std::string_view pkcs12, std::string_view password) {
    copyUnsignedReference(folder);
    return signPackage(folder, pkcs12, password, {authority.url(), authority.rootPem()});
  }

  loopbackAuthority authority;
};

// The layout the reference signer gives a time stamp: an Object after the Manifest's, XAdES
// 1.1.1, the authority's whole reply in base64 lines.
TEST_F(TimeStamp, IsWrittenInTheReferenceLayoutAndVerifiesWithOpenSsl) {
  scratchFolder work;
  ASSERT_FALSE(signStamped(work.path(), throwawayPkcs12(), throwawayPassword()));
  std::string document = readBytes(work.path() / signaturesName);
  std::string reference = readBytes(referenceFolder() / signaturesName);
  size_t manifestEnd = reference.find("</Manifest>\r\n</Object>\r\n");
  ASSERT_NE(manifestEnd, std::string::npos);
  // Up to the Manifest's Object the document is the unstamped one.
  EXPECT_EQ(document.substr(0, manifestEnd), reference.substr(0, manifestEnd));
  std::string stampStart =
      "</Manifest>\r\n</Object>\r\n"
      "<Object xmlns:xades=\"http://uri.etsi.org/01903/v1.1.1#\" >\r\n"
      "<xades:QualifyingProperties>\r\n<xades:UnsignedProperties>\r\n"
      "<xades:UnsignedSignatureProperties>\r\n<xades:SignatureTimeStamp>\r\n"
      "<xades:HashDataInfo uri=\"SignatureValue\">\r\n<Transforms>\r\n"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\r\n"
      "</Transforms>\r\n</xades:HashDataInfo>\r\n<xades:EncapsulatedTimeStamp>\r\n";
  EXPECT_EQ(document.substr(manifestEnd, stampStart.size()), stampStart);
  EXPECT_TRUE(document.ends_with(
      "\r\n</xades:EncapsulatedTimeStamp>\r\n</xades:SignatureTimeStamp>\r\n"
      "</xades:UnsignedSignatureProperties>\r\n</xades:UnsignedProperties>\r\n"
      "</xades:QualifyingProperties>\r\n</Object>\r\n</Signature>\r\n</signatures>"));

  // OpenSSL's own check of the reply against the data it stamps and the authority's root.
  signatureReading reading = readingOf(work.path());
  ASSERT_TRUE(reading.timeStamp);
  result<std::string> reply = base64Decode(*reading.timeStamp);
  ASSERT_TRUE(reply.ok());
  writeBytes(work.path() / "reply.tsr", reply.value());
  writeBytes(work.path() / "stamped.dat", reading.timeStampedData);
  EXPECT_EQ(reading.timeStampedData.find('\n'), std::string::npos);
  std::string command = "openssl ts -verify -in '" + (work.path() / "reply.tsr").string() +
                        "' -data '" + (work.path() / "stamped.dat").string() + "' -CAfile '" +
                        authority.rootFile().string() + "' -untrusted '" +
                        authority.certificateFile().string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // And a changed byte of the stamped data fails that check: it is really about this data.
  writeBytes(work.path() / "stamped.dat", reading.timeStampedData + " ");
  EXPECT_NE(std::system(command.c_str()), 0);
}

TEST_F(TimeStamp, TheVerifierReportsItsTime) {
  scratchFolder work;
  std::time_t before = std::time(nullptr);
  ASSERT_FALSE(signStamped(work.path(), throwawayPkcs12(), throwawayPassword()));
  std::time_t after = std::time(nullptr);
  result<packageSignature> s = verifyPackage(work.path(), {after, authority.rootPem()});
  ASSERT_TRUE(s.ok()) << s.err().message();
  ASSERT_TRUE(s->timeStamp);
  EXPECT_GE(*s->timeStamp, before - 1);
  EXPECT_LE(*s->timeStamp, after + 1);
  EXPECT_EQ(s->timeStampAuthority, "/CN=Pelmora Test Time Stamps");
  EXPECT_EQ(s->timeStampIgnored, "");
}

// A certificate that has expired since it signed: a time stamp that can be relied on keeps the
// package valid; without one, or with one that cannot be relied on, it is refused. A stamp that
// cannot be relied on is otherwise ignored, as the host ignores it.
TEST_F(TimeStamp, KeepsAPackageValidAfterItsCertificateExpired) {
  scratchFolder work;
  std::time_t now = std::time(nullptr);
  std::time_t later = now + 2 * 3600;  // past the certificate's end
  std::string p12 = makePkcs12("Pelmora short-lived key", now - 3600, now + 3600, "pw");
  ASSERT_FALSE(signStamped(work.path(), p12, "pw"));

  result<packageSignature> stamped = verifyPackage(work.path(), {later, authority.rootPem()});
  ASSERT_TRUE(stamped.ok()) << stamped.err().message();
  EXPECT_TRUE(stamped->timeStamp);

  // The authority's root not trusted: the stamp is ignored.
  EXPECT_FALSE(verifyPackage(work.path(), {later, ""}).ok());
  result<packageSignature> untrusted = verifyPackage(work.path(), {now, ""});
  ASSERT_TRUE(untrusted.ok()) << untrusted.err().message();
  EXPECT_FALSE(untrusted->timeStamp);
  EXPECT_NE(untrusted->timeStampIgnored, "");

  // A byte of the stamp's own signature changed: ignored too.
  std::string document = readBytes(work.path() / signaturesName);
  size_t end = document.find("\r\n</xades:EncapsulatedTimeStamp>");
  document[end - 5] = document[end - 5] == 'A' ? 'B' : 'A';
  writeBytes(work.path() / signaturesName, document);
  EXPECT_FALSE(verifyPackage(work.path(), {later, authority.rootPem()}).ok());
  result<packageSignature> tampered = verifyPackage(work.path(), {now, authority.rootPem()});
  ASSERT_TRUE(tampered.ok()) << tampered.err().message();
  EXPECT_FALSE(tampered->timeStamp);
  EXPECT_NE(tampered->timeStampIgnored.find("签名无法验证"), std::string::npos)
      << tampered->timeStampIgnored;

  scratchFolder unstamped;
  copyUnsignedReference(unstamped.path());
  ASSERT_FALSE(signPackage(unstamped.path(), p12, "pw"));
  EXPECT_FALSE(verifyPackage(unstamped.path(), {later, authority.rootPem()}).ok());
}

// Signing stops, and writes nothing, when the stamp cannot be had or cannot be trusted.
TEST_F(TimeStamp, SigningRefusesAnAuthorityItCannotUse) {
  struct {
    const char* what;
    std::string url;
    std::string roots;
    const char* refusal;
  } cases[] = {
      {"root not trusted", authority.url(), "", "签名无法验证"},
      {"nothing listening", "http://127.0.0.1:9/", authority.rootPem(), "无法连接时间戳服务器"},
      {"not a web address", "ftp://127.0.0.1/", authority.rootPem(), "地址无效"},
  };
  for (const auto& c : cases) {
    scratchFolder work;
    copyUnsignedReference(work.path());
    error err = signPackage(work.path(), throwawayPkcs12(), throwawayPassword(), {c.url, c.roots});
    ASSERT_TRUE(err) << c.what;
    EXPECT_NE(err.message().find(c.refusal), std::string::npos) << c.what << ": " << err.message();
    EXPECT_FALSE(fs::exists(work.path() / signaturesName)) << c.what;
  }
}

// The client against canned answers on loopback. A row's `url` is made from the server's
// authority; `refusal` is part of the expected message, or empty where `body` must come back.
TEST(HttpPost, TakesOnlyAWholeTimelySuccess) {
  using namespace std::chrono_literals;
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreply";
  const std::string huge(httpMaxAnswer + 1, 'x');
  struct {
    const char* what;
    std::string answer;
    size_t bytesPerStep = 0;  // 0: all at once
    std::string (*url)(const std::string& authority);
    const char* refusal;
  } rows[] = {
      {"a 200 answer", ok, 0, [](const std::string& a) { return "http://" + a + "/tsr"; }, ""},
      {"a refusal", "HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n", 0,
       [](const std::string& a) { return "http://" + a + "/"; }, "拒绝了请求：HTTP 500"},
      {"a redirect, not followed",
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/\r\nContent-Length: 0\r\n\r\n", 0,
       [](const std::string& a) { return "http://" + a + "/"; }, "拒绝了请求：HTTP 302"},
      {"too long, announced",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(huge.size()) + "\r\n\r\n" + huge, 0,
       [](const std::string& a) { return "http://" + a + "/"; }, "回答过长"},
      {"too long, unannounced", "HTTP/1.0 200 OK\r\n\r\n" + huge, 0,
       [](const std::string& a) { return "http://" + a + "/"; }, "回答过长"},
      // One byte every 100 ms: each byte comes well within any per-read time-out, and the answer
      // would take minutes. Only a deadline over the whole request ends it.
      {"trickled", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'), 1,
       [](const std::string& a) { return "http://" + a + "/"; }, "没有答完"},
      // TLS spoken to a plain HTTP server: https is tried, not refused as unknown.
      {"https", ok, 0, [](const std::string& a) { return "https://" + a + "/"; }, "SSL"},
      {"no scheme", ok, 0, [](const std::string& a) { return a + "/"; }, "地址无效"},
      {"another scheme", ok, 0, [](const std::string& a) { return "ftp://" + a + "/"; },
       "地址无效"},
  };
  for (const auto& r : rows) {
    cannedHttpServer server(r.answer, r.bytesPerStep, 100ms);
    std::string url = r.url(server.authority());
    result<std::string> body = httpPost(url, "application/timestamp-query", "query", 1500ms);
    if (std::string_view(r.refusal).empty()) {
      ASSERT_TRUE(body.ok()) << r.what << ": " << body.err().message();
      EXPECT_EQ(body.value(), "reply") << r.what;
      EXPECT_TRUE(server.lastRequestHead().starts_with("POST /tsr HTTP/1.1\r\n")) << r.what;
      EXPECT_NE(server.lastRequestHead().find("Content-Type: application/timestamp-query"),
                std::string::npos);
    } else {
      ASSERT_FALSE(body.ok()) << r.what;
      EXPECT_NE(body.err().message().find(r.refusal), std::string::npos)
          << r.what << ": " << body.err().message();
      EXPECT_NE(body.err().message().find(url), std::string::npos)
          << r.what << " names the server: " << body.err().message();
    }
  }
}

// libcurl would take a deadline of 0 for none: the request is refused before it is sent.
TEST(HttpPost, RefusesADeadlineThatIsNotPositive) {
  using namespace std::chrono_literals;
  cannedHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreply");
  const std::string url = "http://" + server.authority() + "/tsr";
  for (std::chrono::milliseconds deadline : {0ms, -1ms, -30000ms}) {
    result<std::string> body = httpPost(url, "application/timestamp-query", "query", deadline);
    ASSERT_FALSE(body.ok()) << deadline.count();
    EXPECT_NE(body.err().message().find("期限必须大于 0 毫秒"), std::string::npos)
        << body.err().message();
    EXPECT_NE(body.err().message().find(url), std::string::npos) << body.err().message();
  }
  EXPECT_EQ(server.lastRequestHead(), "") << "nothing was sent";
  // A positive deadline still gets the answer from the same server.
  result<std::string> body = httpPost(url, "application/timestamp-query", "query", 1000ms);
  ASSERT_TRUE(body.ok()) << body.err().message();
  EXPECT_EQ(body.value(), "reply");
}

// The proxy that the environment names carries the request, as it does for other tools.
TEST(HttpPost, GoesThroughTheEnvironmentsProxy) {
  cannedHttpServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nreply");
  ASSERT_EQ(setenv("http_proxy", proxy.url().c_str(), 1), 0);
  result<std::string> body =
      httpPost("http://tsa.invalid/stamp", "application/timestamp-query", "q");
  unsetenv("http_proxy");
  ASSERT_TRUE(body.ok()) << body.err().message();
  EXPECT_EQ(body.value(), "reply");
  EXPECT_TRUE(proxy.lastRequestHead().starts_with("POST http://tsa.invalid/stamp HTTP/1.1\r\n"))
      << proxy.lastRequestHead();
}

}  // namespace
}  // namespace pel
