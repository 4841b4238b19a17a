/*
 * Connects the tool's commands to the signature library: key, password and root files are read
 * here and handed on as bytes, and the resulting signature facts are turned into text. Entries
 * held in memory are checked by writing them to a temporary folder and verifying that like any
 * signed folder, so both kinds of input meet the same check.
 */
#include "tools/payload/panel_signature.h"

#include <stdlib.h>

#include <ctime>
#include <system_error>

#include "base/scope_guard.h"
#include "signature/certificate.h"
#include "signature/file_io.h"
#include "signature/sign_package.h"
#include "tools/payload/tool_lines.h"

namespace pel {

namespace fs = std::filesystem;

namespace {

// A PKCS#12 file is a few kilobytes; a PEM bundle of roots some hundred.
constexpr uintmax_t maxKeyFileSize = 1 << 20;
constexpr uintmax_t maxRootsFileSize = 4 << 20;

// An empty path means that no roots were named and gives an empty string, not an error.
result<std::string> rootsOf(const fs::path& file) {
  if (file.empty()) return std::string();
  return readFile(file, maxRootsFileSize);
}

}  // namespace

error signFolder(const fs::path& folder, const signingSettings& settings, bool* timeStampMissing) {
  // Cleared before anything can fail, so that an early refusal such as an unreadable key file is
  // not taken for a missing time stamp, which the tool reports with its own exit status. The
  // caller may pass null.
  if (timeStampMissing != nullptr) *timeStampMissing = false;
  result<std::string> pkcs12 = readFile(settings.pkcs12, maxKeyFileSize);
  if (!pkcs12.ok()) return std::move(pkcs12).err();
  result<std::string> password = readPasswordFile(settings.passwordFile);
  if (!password.ok()) return std::move(password).err();
  // Opened here first so that a wrong password or a file that is no certificate is named; the
  // signer's own message would not say which file it read.
  if (result<signingKey> key = loadPkcs12(pkcs12.value(), password.value()); !key.ok())
    return errorf("%s：%w", displayPath(settings.pkcs12), key.err());
  // Read before signPackage is called, so an unreadable roots file ends the run before signing
  // starts.
  result<std::string> roots = rootsOf(settings.timeStampRoots);
  if (!roots.ok()) return std::move(roots).err();
  return signPackage(folder, pkcs12.value(), password.value(),
                     {settings.timeStampUrl, std::move(roots).value()}, timeStampMissing);
}

result<packageSignature> verifyFolder(const fs::path& folder, const fs::path& timeStampRoots) {
  result<std::string> roots = rootsOf(timeStampRoots);
  if (!roots.ok()) return std::move(roots).err();
  return verifyPackage(folder, {std::time(nullptr), std::move(roots).value()});
}

result<packageSignature> verifyEntries(const std::vector<payloadEntry>& entries,
                                       const fs::path& timeStampRoots) {
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "pelmora-payload-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` has to be a writable string and holds the real
  // folder name afterwards.
  if (ec || mkdtemp(pattern.data()) == nullptr) return errorf("无法创建临时文件夹：%s", pattern);
  const fs::path folder = pattern;
  // Set up only once the folder exists; from here on, each return removes it, including those for
  // a failed write.
  scopeGuard removeFolder{[&] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }};
  for (const payloadEntry& entry : entries) {
    const fs::path file = folder / fs::path(entry.name);
    // Folders that already exist are no error, so several entries may share a parent such as
    // "CSXS".
    fs::create_directories(file.parent_path(), ec);
    if (ec) return errorf("%s：%s", displayPath(file.parent_path()), ec.message());
    if (error err = writeFile(file, entry.data)) return err;
  }
  return verifyFolder(folder, timeStampRoots);
}

// A time stamp that was found but not used is told apart from none at all, because the reason is
// of use to the reader.
std::string describeSignature(const packageSignature& signature) {
  std::string text = "signer: " + signature.signer + "\n";
  text += "not before: " + utcText(signature.notBefore) + "\n";
  text += "not after: " + utcText(signature.notAfter) + "\n";
  if (signature.timeStamp) {
    text += "time stamp: " + utcText(*signature.timeStamp) + ", by " +
            signature.timeStampAuthority + "\n";
  } else if (!signature.timeStampIgnored.empty()) {
    // The host then treats the package as one without a time stamp.
    text += "time stamp: not used (" + signature.timeStampIgnored +
            "): the certificate must be valid when the panel loads\n";
  } else {
    text += "time stamp: none\n";
  }
  return text;
}

std::string signatureLines(const packageSignature& signature) {
  std::string lines = toolLine("signer", signature.signer);
  // Times are written as plain integers for scripts, where describeSignature gives them as
  // readable text.
  lines += toolLine("not-before", std::to_string(signature.notBefore));
  lines += toolLine("not-after", std::to_string(signature.notAfter));
  if (signature.timeStamp) {
    lines += toolLine("time-stamp", std::to_string(*signature.timeStamp));
    lines += toolLine("time-stamp-usable", "1");
    lines += toolLine("time-stamp-authority", signature.timeStampAuthority);
  } else {
    // An ignored time stamp also counts as "none" with usable "0"; only the additional
    // time-stamp-ignored line, holding the reason, distinguishes it from a signature without one.
    lines += toolLine("time-stamp", "none");
    lines += toolLine("time-stamp-usable", "0");
    if (!signature.timeStampIgnored.empty())
      lines += toolLine("time-stamp-ignored", signature.timeStampIgnored);
  }
  return lines;
}

}  // namespace pel
