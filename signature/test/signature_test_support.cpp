/*
 * Makes the material the signature tests work on: temporary folders, copied reference files,
 * generated certificates, re-signed documents and a time-stamp responder run as a child process.
 * Failures checked here go to fixtureFailure, which ends the whole test program. Two are left to
 * the test instead: readingOf records a failed expectation, and a responder that does not start
 * leaves an empty URL.
 */
#include "signature/test/signature_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "signature/base64.h"
#include "signature/certificate.h"
#include "signature/crypto.h"
#include "signature/openssl_holders.h"
#include "signature/package_format.h"
#include "signature/signature_document.h"

extern char** environ;

namespace pel {

namespace fs = std::filesystem;

namespace {

// Aborts rather than returning, so the helpers that call it need no error result and no test goes
// on with half-made data.
[[noreturn]] void fixtureFailure(const std::string& what) {
  std::fprintf(stderr, "test fixture failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace

scratchFolder::scratchFolder() {
  // mkdtemp overwrites the six X in place, so it needs a writable string, which afterwards holds
  // the real path.
  std::string pattern = (fs::temp_directory_path() / "pel-signature-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fixtureFailure("mkdtemp");
  path_ = pattern;
}

scratchFolder::~scratchFolder() {
  // A failed removal lands in the error_code instead of being thrown; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path testData() {
  return fs::path(PEL_SIGNATURE_SOURCE_DIR) / "testdata";
}

fs::path referenceFolder() {
  return testData() / "signed-by-reference";
}

std::string throwawayPkcs12() {
  return readBytes(testData() / "throwaway.p12");
}

std::string throwawayPassword() {
  std::string text = readBytes(testData() / "throwaway.password");
  // Keeps the first line only. Without a newline find gives npos, and substr then returns the
  // whole text.
  return text.substr(0, text.find('\n'));
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fixtureFailure("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, std::string_view data) {
  // Opening an ofstream does not create missing folders, so the parent has to exist first.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) fixtureFailure("cannot write " + path.string());
}

void copyFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) fixtureFailure("copy " + from.string() + ": " + ec.message());
}

void copyUnsignedReference(const fs::path& to) {
  copyFolder(referenceFolder(), to);
  fs::remove_all(to / "META-INF");
  fs::remove(to / "mimetype");
}

signatureReading readingOf(const fs::path& folder) {
  result<signatureReading> reading = readSignatures(readBytes(folder / signaturesName));
  // EXPECT and not ASSERT: ASSERT returns without a value, which does not compile in a function
  // that has to return a reading.
  EXPECT_TRUE(reading.ok()) << reading.err().message();
  return reading.ok() ? std::move(reading).value() : signatureReading{};
}

std::string makePkcs12(std::string_view commonName, std::time_t notBefore, std::time_t notAfter,
                       std::string_view password, int bits) {
  return makePkcs12(std::vector<std::string>{std::string(commonName)}, notBefore, notAfter,
                    password, bits);
}

std::string makePkcs12(const std::vector<std::string>& commonNames, std::time_t notBefore,
                       std::time_t notAfter, std::string_view password, int bits) {
  keyHolder key(EVP_RSA_gen(static_cast<unsigned>(bits)));
  certificateHolder certificate(X509_new());
  if (!key || !certificate) fixtureFailure("key generation");
  X509* c = certificate.get();
  // X.509 counts versions from zero, so 2 means version 3.
  X509_set_version(c, 2);
  // The mask keeps the low 31 bits, so the serial is never negative. Certificates with the same
  // notBefore get the same serial.
  ASN1_INTEGER_set(X509_get_serialNumber(c), static_cast<long>(notBefore & 0x7FFFFFFF));
  // With both offsets zero the time passed in is written as it is; a null pointer would mean the
  // current time.
  X509_time_adj_ex(X509_getm_notBefore(c), 0, 0, &notBefore);
  X509_time_adj_ex(X509_getm_notAfter(c), 0, 0, &notAfter);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Pelmora tests"), -1, -1, 0);
  // Location -1 appends and set 0 gives each entry a name component of its own, so the names
  // follow the O entry in the order of the vector.
  for (const std::string& cn : commonNames) {
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(cn.data()),
                                   static_cast<int>(cn.size()), -1, 0) != 1)
      fixtureFailure("common name \"" + cn + "\"");
  }
  // Copies the subject, so it must come after the last name entry. Signing comes later still,
  // because the signature covers names, dates and key.
  X509_set_issuer_name(c, name);
  X509_set_pubkey(c, key.get());
  if (X509_sign(c, key.get(), EVP_sha256()) <= 0) fixtureFailure("certificate signing");
  // A string_view need not end in a null byte, which PKCS12_create expects of the password.
  std::string pass(password);
  pkcs12Holder p12(PKCS12_create(pass.c_str(), nullptr, key.get(), c, nullptr, 0, 0, 0, 0, 0));
  if (!p12) fixtureFailure("PKCS12_create");
  // Given a null pointer, i2d_PKCS12 allocates the buffer itself; it is ours to free once copied.
  unsigned char* der = nullptr;
  int length = i2d_PKCS12(p12.get(), &der);
  if (length <= 0) fixtureFailure("i2d_PKCS12");
  std::string out(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}

namespace {

// Replaces the text between the first `open` at or after `from` and the next `close`, keeping both
// markers. In "<DigestValue>old</DigestValue>" start is 0, end is 16, and start moves on by 13, so
// the 3 characters "old" are replaced. A `from` of npos finds nothing and aborts.
void replaceBetween(std::string& text, std::string_view open, std::string_view close,
                    std::string_view with, size_t from = 0) {
  size_t start = text.find(open, from);
  size_t end = start == std::string::npos ? start : text.find(close, start);
  if (end == std::string::npos) fixtureFailure("no " + std::string(open));
  start += open.size();
  text.replace(start, end - start, with);
}

}  // namespace

std::string resigned(std::string document, std::string_view pkcs12, std::string_view password,
                     const EVP_MD* digest) {
  result<signatureReading> reading = readSignatures(document);
  if (!reading.ok()) fixtureFailure(reading.err().message());
  result<std::string> manifestDigest = digestOf(EVP_sha256(), reading->canonicalManifest);
  if (!manifestDigest.ok()) fixtureFailure("digest");
  // The search starts at SignedInfo, so a DigestValue standing before it is left alone.
  replaceBetween(document, "<DigestValue>", "</DigestValue>", base64Encode(manifestDigest.value()),
                 document.find("<SignedInfo"));

  // Read again because SignedInfo now holds the new digest; the canonical form from the first
  // reading would give a signature over the old one.
  reading = readSignatures(document);
  if (!reading.ok()) fixtureFailure(reading.err().message());
  result<signingKey> key = loadPkcs12(pkcs12, password);
  if (!key.ok()) fixtureFailure(key.err().message());
  digestContextHolder context(EVP_MD_CTX_new());
  const std::string& data = reading->canonicalSignedInfo;
  size_t length = 0;
  // With a null buffer EVP_DigestSign only reports the largest size the signature can have. The
  // second call writes it and sets the real length, to which the string is then cut.
  if (EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key->key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, bytes(data), data.size()) != 1)
    fixtureFailure("signing");
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     bytes(data), data.size()) != 1)
    fixtureFailure("signing");
  signature.resize(length);
  // The opening marker is just ">", searched from the tag's start, so a SignatureValue tag with
  // attributes matches too.
  replaceBetween(document, ">", "</SignatureValue>", base64Encode(signature, 64),
                 document.find("<SignatureValue"));
  return document;
}

loopbackAuthority::loopbackAuthority() {
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child, while the copies made by dup2 stay
  // open there. A child holding the write end of its own input would never see that input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fixtureFailure("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string script = (fs::path(PEL_SIGNATURE_SOURCE_DIR) / "test" / "tsa_responder.py").string();
  std::string folder = work_.path().string();
  char* argv[] = {const_cast<char*>("python3"), script.data(), folder.data(),
                  const_cast<char*>("120"), nullptr};
  int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here too. With out[1] still open, the read loop below would wait
  // forever on a responder that died before writing its line.
  close(in[0]);
  close(out[1]);
  stdinPipe_ = in[1];
  if (spawned != 0) {
    // After a failed spawn the value of pid_ is unspecified; -1 keeps the destructor from waiting
    // for it. The destructor still closes stdinPipe_.
    pid_ = -1;
    close(out[0]);
    return;
  }
  // The first line is the URL, written once the authority's certificates exist.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // An early end of output or any other text leaves url_ empty, so running() is false.
  if (line.starts_with("http://")) url_ = line;
}

loopbackAuthority::~loopbackAuthority() {
  // Must come before waitpid, which blocks until the child has ended. The member work_ is
  // destroyed after this body, so its folder outlasts the wait.
  if (stdinPipe_ >= 0) close(stdinPipe_);  // the responder ends when its input does
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

// readBytes aborts when the file is missing, so call this only if running() is true.
std::string loopbackAuthority::rootPem() const {
  return readBytes(rootFile());
}

fs::path loopbackAuthority::rootFile() const {
  return work_.path() / "ca.crt";
}

fs::path loopbackAuthority::certificateFile() const {
  return work_.path() / "tsa.crt";
}

}  // namespace pel
