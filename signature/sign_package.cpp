/*
 * Fills one signatureParts value in stages, since each stage needs the text that holds the result
 * of the one before: the manifest's digest, then the RSA signature, then the optional time stamp.
 * Before each stage the file is rendered and read back in memory, and the bytes to digest, sign or
 * stamp come from that reading. The folder is written to only after the last stage, so an earlier
 * failure leaves it as it was.
 */
#include "signature/sign_package.h"

#include <openssl/evp.h>

#include <system_error>
#include <utility>
#include <vector>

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

// A panel file is at most some megabytes; this only keeps a stray huge file from being read.
constexpr uintmax_t maxFileSize = uintmax_t{1} << 30;

// Names and digests come out in the order of filesBelow, except that mimetype is put first
// wherever it would sort.
result<std::vector<manifestEntry>> manifestOf(const fs::path& folder) {
  // Both are replaced by what signing writes; anything but a file or a folder there is refused.
  std::error_code ec;
  fs::file_status mimetype = fs::symlink_status(folder / mimetypeName, ec);
  if (fs::exists(mimetype) && !fs::is_regular_file(mimetype))
    return errorf("%s：不是普通文件", displayPath(folder / mimetypeName));
  fs::file_status meta = fs::symlink_status(folder / signaturesFolder, ec);
  if (fs::exists(meta) && !fs::is_directory(meta))
    return errorf("%s：不是文件夹", displayPath(folder / signaturesFolder));

  result<std::vector<std::string>> files = filesBelow(folder);
  if (!files.ok()) return std::move(files).err();
  std::vector<manifestEntry> entries;
  // Digests the constant and not the file on disk, which may be absent or differ until signPackage
  // writes this same text.
  result<std::string> mimetypeDigest = digestOf(EVP_sha256(), mimetypeText);
  if (!mimetypeDigest.ok()) return std::move(mimetypeDigest).err();
  entries.push_back({std::string(mimetypeName), std::move(mimetypeDigest).value()});
  for (const std::string& name : files.value()) {
    // mimetype already has its entry, and the signature file cannot list a digest of itself. Other
    // files under META-INF are listed like the rest.
    if (name == mimetypeName || name == signaturesName) continue;
    if (!isSignableName(name)) {
      return errorf(
          "文件名无法签名：%s（宿主只接受可打印 ASCII 字符、且不含 \\ : * ? \" < > | 的文件名）",
          name);
    }
    // Each file is held in memory whole, but only one at a time: data is released at the end of
    // each turn.
    result<std::string> data = readFile(folder / name, maxFileSize);
    if (!data.ok()) return std::move(data).err();
    result<std::string> digest = digestOf(EVP_sha256(), data.value());
    if (!digest.ok()) return std::move(digest).err();
    entries.push_back({name, std::move(digest).value()});
  }
  return entries;
}

}  // namespace

error signPackage(const fs::path& folder, std::string_view pkcs12, std::string_view password,
                  const signOptions& options, bool* timeStampMissing) {
  // Cleared first, so a value left from an earlier call cannot be mistaken for this call's
  // outcome.
  if (timeStampMissing != nullptr) *timeStampMissing = false;
  result<std::vector<manifestEntry>> manifest = manifestOf(folder);
  if (!manifest.ok()) return std::move(manifest).err();
  result<signingKey> key = loadPkcs12(pkcs12, password);
  if (!key.ok()) return std::move(key).err();

  signatureParts parts;
  parts.manifest = std::move(manifest).value();
  // The signer's own certificate goes in first, followed by the chain in the order the key file
  // gave it.
  parts.certificates.push_back(derOf(key->certificate.get()));
  for (const certificateHolder& c : key->chain) parts.certificates.push_back(derOf(c.get()));

  // Each step reads back what was written so far: the canonical forms are those of the very
  // text the verifier will read, through the verifier's own code.
  result<signatureReading> reading = readSignatures(renderSignatures(parts));
  if (!reading.ok()) return wrapError("签名文件生成错误", std::move(reading).err());
  result<std::string> manifestDigest = digestOf(EVP_sha256(), reading->canonicalManifest);
  if (!manifestDigest.ok()) return std::move(manifestDigest).err();
  parts.manifestDigest = std::move(manifestDigest).value();

  // Rendered anew because SignedInfo now carries the manifest digest; a signature over the first
  // reading would cover a text without it.
  reading = readSignatures(renderSignatures(parts));
  if (!reading.ok()) return wrapError("签名文件生成错误", std::move(reading).err());
  result<std::string> signatureValue = signRsaSha1(key->key.get(), reading->canonicalSignedInfo);
  if (!signatureValue.ok()) return std::move(signatureValue).err();
  parts.signatureValue = std::move(signatureValue).value();

  if (!options.timeStampUrl.empty()) {
    // The signature value must be in the text before this reading, because the stamp is made over
    // it.
    reading = readSignatures(renderSignatures(parts));
    if (!reading.ok()) return wrapError("签名文件生成错误", std::move(reading).err());
    result<std::string> stamp =
        requestTimeStamp(options.timeStampUrl, reading->timeStampedData, options.timeStampRoots);
    if (!stamp.ok()) {
      // Set only for a failed request; a failure to read the rendered text back, just above,
      // leaves it false.
      if (timeStampMissing != nullptr) *timeStampMissing = true;
      return std::move(stamp).err();
    }
    parts.timeStamp = std::move(stamp).value();
  }

  std::error_code ec;
  // An existing META-INF is no error and keeps its other files, which the manifest has already
  // listed.
  fs::create_directories(folder / signaturesFolder, ec);
  if (ec) return errorf("%s：%s", displayPath(folder / signaturesFolder), ec.message());
  if (error err = writeFile(folder / mimetypeName, mimetypeText)) return err;
  return writeFile(folder / signaturesName, renderSignatures(parts));
}

}  // namespace pel
