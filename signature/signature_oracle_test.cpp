// Our verifier beside the host ecosystem's reference verifier (ZXPSignCmd 4.1.1, run under Wine
// by run_oracle_test.sh), over the same folders: the reference folder, each change it was tried
// with, folders our signer made, time-stamped ones. Both must give the expected verdict, and
// where both accept, the same account of the time stamp. Every answer is printed and written to
// oracle_answers.txt beside the test.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "base/scope_guard.h"
#include "signature/base64.h"
#include "signature/certificate.h"
#include "signature/crypto.h"
#include "signature/package_format.h"
#include "signature/sign_package.h"
#include "signature/signature_document.h"
#include "signature/test/signature_test_support.h"
#include "signature/time_stamp.h"
#include "signature/verify_package.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

// `accepted` stays false and `verdict` empty when the tool prints neither kind of verdict line, so
// a refusal and a tool that did not run differ only in `verdict`.
struct oracleAnswer {
  bool accepted = false;
  std::string verdict;    // "Signature verified successfully" or the "Error - ..." line
  std::string timeStamp;  // what its "Timestamp:" line says
  std::string all;
};

// Wine maps drive Z: to the root of the Unix file system, so the path must be absolute: "/tmp/a"
// becomes "Z:\tmp\a".
std::string windowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// Returns what the command writes to standard output; standard error is included only if the
// command redirects it. A failed start gives an empty string, and the exit status is not reported.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // Waits for the command to end, so its effects are complete when run returns.
  pclose(pipe);
  return output;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Runs the reference verifier on one folder and picks its verdict and time-stamp line out of the
// mixed output. Both paths are put in single quotes for the shell, so neither may contain one.
oracleAnswer askOracle(const std::string& oracle, const fs::path& folder) {
  std::string output = run("wine '" + oracle + "' -verify '" + windowsPath(folder) +
                           "' -certInfo -skipOnlineRevocationChecks 2>&1");
  oracleAnswer answer;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // The last line may lack a line end; `start` then moves past the end of the output and the
    // loop stops.
    if (end == std::string::npos) end = output.size();
    std::string line = trimmed(output.substr(start, end - start));
    // Advances before the noise check below, since `continue` would otherwise read the same line
    // forever.
    start = end + 1;
    // Wine's complaint about the volume label of drive Z: is noise.
    if (line.find("FS volume label and serial are not available") != std::string::npos) continue;
    answer.all += line + "\n";
    // The verdict may follow other text on its line: the tool ends lines irregularly.
    if (size_t at = line.find("Signature verified successfully"); at != std::string::npos) {
      answer.accepted = true;
      answer.verdict = line.substr(at);
    } else if (size_t at = line.find("Error - "); at != std::string::npos) {
      answer.verdict = line.substr(at);
    }
    // 11 is the length of "Timestamp: ", so the words after it remain, ready to be compared with
    // stampInOracleWords.
    if (line.starts_with("Timestamp: ")) answer.timeStamp = line.substr(11);
  }
  return answer;
}

// The oracle's words for a time stamp, from ours.
std::string stampInOracleWords(const packageSignature& s) {
  // These strings are compared with the tool's output character for character, so they must keep
  // its exact wording.
  if (s.timeStamp) return "Valid and within certificate validity dates at time of signing";
  // A stamp that does not hold is set aside without refusing the package, so an accepted package
  // can still end up here.
  if (!s.timeStampIgnored.empty()) return "Invalid timestamp";
  return "None";
}

// Wine's crypt32 reads trusted roots from this registry key (a serialised certificate: property
// 32, the DER encoding); the reference verifier trusts a time stamp only from a trusted root.
std::string rootKey(const std::string& pem) {
  // The BIO reads straight from `pem` without copying it, so `pem` must outlive it.
  bioHolder in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  certificateHolder root(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
  std::string der = root ? derOf(root.get()) : "";
  // The registry key is named by the certificate's SHA-1 thumbprint in upper-case hex, 40 digits
  // for 20 bytes. trustInWine and distrustInWine both go through here, so the key removed is the
  // one that was added.
  result<std::string> thumbprint = digestOf(EVP_sha1(), der);
  std::string hex;
  // The unsigned type matters: byte C3 as a negative char would be widened to FFFFFFC3 and no
  // longer fit the two digits.
  for (unsigned char c : thumbprint.value()) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  return "HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + hex;
}

// Builds the registry value in memory, turns it into hex and lets Wine's reg tool store it. False
// means that the PEM could not be parsed or the command failed.
bool trustInWine(const std::string& pem) {
  bioHolder in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  certificateHolder root(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
  if (!root) return false;
  std::string der = derOf(root.get());
  std::string blob;
  auto dword = [&](uint32_t v) {
    // Writes the low byte first, as Windows stores integers: 32 becomes 20 00 00 00, and a length
    // of 0x0312 becomes 12 03 00 00.
    for (int i = 0; i < 4; ++i) blob += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  dword(32);
  dword(1);
  dword(static_cast<uint32_t>(der.size()));
  blob += der;
  std::string hex;
  for (unsigned char c : blob) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  std::string command =
      "wine reg add '" + rootKey(pem) + "' /v Blob /t REG_BINARY /d " + hex + " /f >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A failure is only printed, because this runs as clean-up, when the outcome of the test is
// already settled.
void distrustInWine(const std::string& pem) {
  std::string command = "wine reg delete '" + rootKey(pem) + "' /f >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove the test root\n");
}

// Helpers that change a signed folder, as in verify_package_test.cpp.
std::string signatures(const fs::path& folder) {
  return readBytes(folder / signaturesName);
}

// Signs the edited document again with the throwaway key, so that a refusal is due to the edit and
// not to a signature that no longer fits. `digest` has to agree with the SignatureMethod that the
// document names.
void resign(const fs::path& folder, std::string document, const EVP_MD* digest = EVP_sha1()) {
  writeBytes(folder / signaturesName,
             resigned(std::move(document), throwawayPkcs12(), throwawayPassword(), digest));
}

// Cuts the Manifest's entries out as text, lets `change` edit the list, and joins them again. It
// works on text so that entries can be made that our signer would not write.
std::string reorderedManifest(const std::string& document,
                              const std::function<void(std::vector<std::string>&)>& change) {
  // SignedInfo's own Reference begins with its Type attribute, so this search passes it over and
  // stops at the first Manifest entry.
  size_t start = document.find("<Reference URI=");
  size_t end = document.find("</Manifest>");
  std::vector<std::string> references;
  for (size_t at = start; at < end;) {
    // 12 is the length of "</Reference>", so each piece runs through its closing tag and the next
    // begins right after it.
    size_t close = document.find("</Reference>", at) + 12;
    references.push_back(document.substr(at, close - at));
    at = close;
  }
  change(references);
  std::string out = document.substr(0, start);
  for (const std::string& r : references) out += r;
  return out + document.substr(end);
}

// Writes an entry in the same form as renderSignatures, but puts `uri` in exactly as given,
// neither percent-encoded nor escaped, so a case can list a name in a form of its choice.
std::string referenceTo(const std::string& uri, std::string_view content) {
  result<std::string> digest = digestOf(EVP_sha256(), content);
  return "<Reference URI=\"" + uri + "\"><DigestMethod Algorithm=\"" +
         std::string(sha256Algorithm) + "\"/><DigestValue>" + base64Encode(digest.value()) +
         "</DigestValue></Reference>";
}

enum class verdicts {
  accept,
  refuse,
  // Refused by ours, accepted by the reference: what our signer never writes, and what the
  // host's format does not allow, though its verifier lets it pass.
  onlyTheReferenceAccepts,
};

// `make` fills the folder it is given; the verifiers see that folder only after the folders of all
// cases have been made.
struct oracleCase {
  std::string name;
  std::function<void(const fs::path&)> make;
  verdicts expected;
};

// Runs in three stages: make every folder, wait until the short-lived certificate has ended, then
// ask both verifiers about each folder. The authority has to stay up through the first stage,
// which requests stamps, and its root is needed to the end.
TEST(SignatureOracle, OurVerifierAndTheReferenceAgree) {
  const char* oracleVariable = std::getenv("PEL_ORACLE");
  ASSERT_NE(oracleVariable, nullptr) << "PEL_ORACLE is not set: run through run_oracle_test.sh";
  std::string oracle = oracleVariable;
  ASSERT_TRUE(fs::exists(oracle)) << "no reference verifier at " << oracle
                                  << " (scripts/fetch-oracle.sh fetches it)";
  loopbackAuthority authority;
  ASSERT_TRUE(authority.running()) << "the loopback time-stamp authority did not start";
  ASSERT_TRUE(trustInWine(authority.rootPem())) << "could not trust the test root under Wine";
  // Takes the test root out of Wine's registry even when an assertion ends the test early. It is
  // declared after `authority`, so it runs first and can still read the root from it.
  scopeGuard untrust{[&] { distrustInWine(authority.rootPem()); }};
  signOptions stamped{authority.url(), authority.rootPem()};

  // A certificate that ends soon: the two packages it signs are checked after it has ended.
  std::time_t start = std::time(nullptr);
  // The cases that sign with this certificate stand first in the list because folders are made in
  // list order, and the stamp must be obtained within these 25 seconds.
  std::time_t shortEnd = start + 25;
  // Validity starts an hour back, so the certificate is already valid when it signs.
  std::string shortLived = makePkcs12("Pelmora short-lived key", start - 3600, shortEnd, "pw");
  std::string otherKey = makePkcs12("Pelmora OpenSSL key", start - 3600, start + 86400, "pw", 3072);

  auto copyReference = [](const fs::path& f) { copyFolder(referenceFolder(), f); };
  // A failed ASSERT leaves only this lambda: the failure is recorded, but the test goes on with
  // the remaining cases.
  auto signReference = [](const fs::path& f, std::string_view p12, std::string_view password,
                          const signOptions& options) {
    copyUnsignedReference(f);
    error err = signPackage(f, p12, password, options);
    ASSERT_FALSE(err) << err.message();
  };
  std::vector<oracleCase> cases = {
      {"expired certificate, time stamped",
       [&](const fs::path& f) { signReference(f, shortLived, "pw", stamped); }, verdicts::accept},
      {"expired certificate, no time stamp",
       [&](const fs::path& f) { signReference(f, shortLived, "pw", {}); }, verdicts::refuse},
      {"the reference folder", copyReference, verdicts::accept},
      {"one byte of one file changed",
       [&](const fs::path& f) {
         copyReference(f);
         // The signature document is left alone, so the file no longer matches the digest listed
         // for it.
         writeBytes(f / "alpha.txt", "b\n");
       },
       verdicts::refuse},
      {"one file added",
       [&](const fs::path& f) {
         copyReference(f);
         // Every listed digest still holds here; the refusal comes from a file that the Manifest
         // does not list.
         writeBytes(f / "extra.txt", "x");
       },
       verdicts::refuse},
      {"mimetype removed",
       [&](const fs::path& f) {
         copyReference(f);
         fs::remove(f / mimetypeName);
       },
       verdicts::refuse},
      {"mimetype not listed (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         // mimetype is the first entry of the reference Manifest, so erasing the first one drops
         // it from the list while the file stays in the folder.
         resign(f, reorderedManifest(signatures(f), [](auto& r) { r.erase(r.begin()); }));
       },
       verdicts::refuse},
      {"manifest in reverse order (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         resign(f, reorderedManifest(signatures(f),
                                     [](auto& r) { std::reverse(r.begin(), r.end()); }));
       },
       verdicts::accept},
      {"signatures.xml with LF line ends",
       [&](const fs::path& f) {
         copyReference(f);
         std::string s = signatures(f);
         // XML parsing turns CRLF into LF before anything is made canonical, so the signed bytes
         // stay the same and no new signature is needed.
         std::erase(s, '\r');
         writeBytes(f / signaturesName, s);
       },
       verdicts::accept},
      {"RSA-SHA-256 signature method (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         std::string s = signatures(f);
         // 24 is the length of the text being replaced. The document is then signed with SHA-256
         // as well, so method and signature agree and the refusal is due to the choice of method.
         s.replace(s.find("2000/09/xmldsig#rsa-sha1"), 24, "2001/04/xmldsig-more#rsa-sha256");
         resign(f, s, EVP_sha256());
       },
       verdicts::refuse},
      {"a UTF-8 name listed raw (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         // The two bytes are one non-ASCII letter in UTF-8. The entry's digest fits the content,
         // so the name alone decides; the next case shows that percent-encoding it does not help.
         writeBytes(f / "caf\xC3\xA9.txt", "x");
         resign(f, reorderedManifest(signatures(f), [](auto& r) {
                  r.push_back(referenceTo("caf\xC3\xA9.txt", "x"));
                }));
       },
       verdicts::refuse},
      {"a UTF-8 name listed percent-encoded (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         writeBytes(f / "caf\xC3\xA9.txt", "x");
         resign(f, reorderedManifest(signatures(f), [](auto& r) {
                  r.push_back(referenceTo("caf%C3%A9.txt", "x"));
                }));
       },
       verdicts::refuse},
      {"a file listed twice (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         // Repeats the entry after mimetype, with the same digest, so only the repetition can be
         // objected to.
         resign(f, reorderedManifest(signatures(f), [](auto& r) { r.push_back(r[1]); }));
       },
       verdicts::onlyTheReferenceAccepts},
      {"mimetype with a line end (re-signed)",
       [&](const fs::path& f) {
         copyReference(f);
         // The entry for mimetype gets the digest of the longer content, so the digests hold and
         // only the content itself is out of order.
         std::string content = std::string(mimetypeText) + "\n";
         writeBytes(f / mimetypeName, content);
         resign(f, reorderedManifest(signatures(f),
                                     [&](auto& r) { r[0] = referenceTo("mimetype", content); }));
       },
       verdicts::onlyTheReferenceAccepts},
      {"our signer: the reference folder's files",
       [&](const fs::path& f) { signReference(f, throwawayPkcs12(), throwawayPassword(), {}); },
       verdicts::accept},
      {"our signer: an OpenSSL-made RSA 3072 / SHA-256 certificate",
       [&](const fs::path& f) { signReference(f, otherKey, "pw", {}); }, verdicts::accept},
      {"our signer: awkward names",
       [&](const fs::path& f) {
         // The names need percent-encoding, hold characters that are special in XML, or test the
         // sorting of upper case, "_" and "/" against other characters. Each file contains its own
         // name, so a mix-up of two entries would show in the digests.
         for (const char* name :
              {"a b/x&y.txt", "100%.txt", "q'uote.txt", "c#c.txt", "c+c.txt", "c[c].txt", "c~c.txt",
               "c;c=c@c.txt", "c,c!c$c.txt", "Zeta.txt", "alpha.txt", "_x.txt", "d/e/f/g.txt",
               "d/e.txt", "d/E2.txt", "CSXS/manifest.xml"})
           writeBytes(f / name, name);
         // A folder without files gives the Manifest nothing to list and must not upset either
         // verifier.
         fs::create_directories(f / "empty");
         error err = signPackage(f, throwawayPkcs12(), throwawayPassword());
         ASSERT_FALSE(err) << err.message();
       },
       verdicts::accept},
      {"our signer: time stamped",
       [&](const fs::path& f) {
         signReference(f, throwawayPkcs12(), throwawayPassword(), stamped);
       },
       verdicts::accept},
      {"our signer: time stamp's own signature changed",
       [&](const fs::path& f) {
         signReference(f, throwawayPkcs12(), throwawayPassword(), stamped);
         std::string s = signatures(f);
         size_t end = s.find("\r\n</xades:EncapsulatedTimeStamp>");
         // The last four base64 characters may include "=" padding, so the change is made just
         // before them. The package must still be accepted, with the stamp reported as invalid.
         s[end - 5] = s[end - 5] == 'A' ? 'B' : 'A';
         writeBytes(f / signaturesName, s);
       },
       verdicts::accept},
      // The reference signer stamps the canonical SignatureValue with its base64 on one line;
      // this stamp is over the value as wrapped in the file.
      {"our signer: time stamp over the wrapped signature value",
       [&](const fs::path& f) {
         signReference(f, throwawayPkcs12(), throwawayPassword(), stamped);
         std::string s = signatures(f);
         result<signatureReading> reading = readSignatures(s);
         ASSERT_TRUE(reading.ok());
         // The canonical form of SignatureValue written by hand: the inherited namespace comes
         // first, then the Id, then the value with its line breaks kept. This differs from
         // `timeStampedData` only in those breaks.
         std::string wrapped = "<SignatureValue xmlns=\"" + std::string(dsigNamespace) +
                               "\" Id=\"" + std::string(signatureValueId) + "\">" +
                               reading->signatureValue + "</SignatureValue>";
         result<std::string> reply =
             requestTimeStamp(authority.url(), wrapped, authority.rootPem());
         ASSERT_TRUE(reply.ok()) << reply.err().message();
         std::string open = "<xades:EncapsulatedTimeStamp>\r\n";
         // Replaces just the base64 between the tags, in the layout that renderSignatures uses.
         // The stamp is not covered by the signature, so the document is not signed again.
         size_t from = s.find(open) + open.size();
         s.replace(from, s.find("</xades:EncapsulatedTimeStamp>") - from,
                   base64Encode(reply.value(), 64, "\r\n", true));
         writeBytes(f / signaturesName, s);
       },
       verdicts::accept},
  };

  scratchFolder work;
  auto folderOf = [&](size_t i) { return work.path() / ("case-" + std::to_string(i)); };
  for (size_t i = 0; i < cases.size(); ++i) cases[i].make(folderOf(i));
  // Waits only if making the folders took less time than the certificate had left. The two extra
  // seconds put the checks clearly past its end.
  if (std::time(nullptr) <= shortEnd) {
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(shortEnd + 2));
  }

  // Each run replaces the record, which goes to the current directory.
  std::ofstream record("oracle_answers.txt", std::ios::trunc);
  for (size_t i = 0; i < cases.size(); ++i) {
    const oracleCase& c = cases[i];
    // Our verifier gets the present time and the same root that Wine was told to trust, so both
    // judge stamps on equal terms.
    result<packageSignature> ours =
        verifyPackage(folderOf(i), {std::time(nullptr), authority.rootPem()});
    oracleAnswer theirs = askOracle(oracle, folderOf(i));
    // The three expectations become two: `onlyTheReferenceAccepts` is false for ours and true for
    // the oracle, while the others are the same for both.
    bool oursAccepts = c.expected == verdicts::accept;
    bool oracleAccepts = c.expected != verdicts::refuse;
    std::string line =
        c.name + "\n  expected: " +
        (c.expected == verdicts::accept   ? "accept"
         : c.expected == verdicts::refuse ? "refuse"
                                          : "ours refuses, the reference accepts") +
        "\n  ours:     " +
        (ours.ok() ? "accept, time stamp: " + stampInOracleWords(ours.value())
                   : "refuse: " + ours.err().message()) +
        "\n  oracle:   " + (theirs.verdict.empty() ? "(no verdict)" : theirs.verdict) +
        (theirs.timeStamp.empty() ? "" : ", Timestamp: " + theirs.timeStamp) + "\n";
    // Printed and recorded before the checks, so the answers are there for failed cases too.
    std::printf("%s", line.c_str());
    record << line;

    // Without this check a tool that failed to start would pass every case that expects a refusal,
    // since `accepted` is false by default.
    EXPECT_FALSE(theirs.verdict.empty()) << c.name << ": the oracle said\n" << theirs.all;
    EXPECT_EQ(theirs.accepted, oracleAccepts) << c.name << ": the oracle said\n" << theirs.all;
    EXPECT_EQ(ours.ok(), oursAccepts)
        << c.name << ": " << (ours.ok() ? "accepted" : ours.err().message());
    // Our account of the stamp exists only for an accepted package, so there is nothing to compare
    // otherwise.
    if (ours.ok() && theirs.accepted) {
      EXPECT_EQ(stampInOracleWords(ours.value()), theirs.timeStamp) << c.name;
    }
  }
}

}  // namespace
}  // namespace pel
