// Fixtures of the signature tests: throw-away folders, the reference-signed test data, keys
// made on the spot and a time-stamp authority on loopback.
#pragma once

#include <openssl/evp.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "signature/signature_document.h"

namespace pel {

// A new empty folder under the system's temporary folder, removed with everything in it when
// the holder goes.
class scratchFolder {
 public:
  scratchFolder();
  ~scratchFolder();
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path testData();         // signature/testdata
std::filesystem::path referenceFolder();  // testdata/signed-by-reference
std::string throwawayPkcs12();            // the bytes of testdata/throwaway.p12
std::string throwawayPassword();

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, std::string_view data);
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);
// The reference folder's own files, without mimetype and META-INF: what a signer starts from.
void copyUnsignedReference(const std::filesystem::path& to);
// The signatures.xml of a signed `folder`, read; a failed read fails the test and gives an empty
// reading.
signatureReading readingOf(const std::filesystem::path& folder);

// A self-signed RSA certificate and key as PKCS#12 bytes under `password`, valid from
// `notBefore` to `notAfter`, signed with SHA-256.
std::string makePkcs12(std::string_view commonName, std::time_t notBefore, std::time_t notAfter,
                       std::string_view password, int bits = 2048);
// The same with a subject of several common names, in order (each at most 64 bytes): a subject
// longer, or stranger, than one name can hold.
std::string makePkcs12(const std::vector<std::string>& commonNames, std::time_t notBefore,
                       std::time_t notAfter, std::string_view password, int bits = 2048);

// `document`, a signatures.xml after an edit, signed anew: the Manifest's digest in SignedInfo
// and the SignatureValue recomputed, the signature made with `digest` (EVP_sha1() as the format
// says, or another to make a signature the host must refuse) under the key of `pkcs12`.
std::string resigned(std::string document, std::string_view pkcs12, std::string_view password,
                     const EVP_MD* digest);

// An RFC 3161 authority on 127.0.0.1 (signature/test/tsa_responder.py under `openssl ts`) for
// as long as the holder lives, and at most two minutes.
class loopbackAuthority {
 public:
  loopbackAuthority();
  ~loopbackAuthority();
  loopbackAuthority(const loopbackAuthority&) = delete;
  loopbackAuthority& operator=(const loopbackAuthority&) = delete;

  bool running() const { return !url_.empty(); }
  const std::string& url() const { return url_; }
  std::string rootPem() const;  // the authority's throw-away root, PEM
  std::filesystem::path rootFile() const;
  std::filesystem::path certificateFile() const;  // the time-stamping certificate, PEM

 private:
  scratchFolder work_;
  pid_t pid_ = -1;
  int stdinPipe_ = -1;
  std::string url_;
};

}  // namespace pel
