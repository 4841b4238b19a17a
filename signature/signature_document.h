// META-INF/signatures.xml: written in the reference signer's exact layout, and read back into
// the values and canonical forms that signing and verifying work on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pel {

struct manifestEntry {
  std::string name;    // the file's "/"-separated path in the package
  std::string digest;  // raw SHA-256 of its bytes
};

struct signatureParts {
  std::vector<manifestEntry> manifest;    // in the order to list
  std::string manifestDigest;             // raw SHA-256 of the canonical Manifest
  std::string signatureValue;             // raw RSA-SHA-1 signature of the canonical SignedInfo
  std::vector<std::string> certificates;  // DER, the signer's own first
  std::string timeStamp;                  // DER of the authority's TimeStampResp; empty: none
};

// The reference layout: CRLF line ends, base64 in lines of 64, no line end at the very end.
std::string renderSignatures(const signatureParts& parts);

struct manifestReference {
  std::string uri;
  std::string digestMethod;
  std::string digestValue;  // base64, as written
};

// What a signatures.xml says, as text, with the canonical forms computed over.
struct signatureReading {
  std::string canonicalSignedInfo;
  std::string canonicalManifest;  // of the Manifest that SignedInfo references
  // The canonical SignatureValue with its base64 unwrapped: what the reference signer has time
  // stamped (it asks for the stamp before it wraps the value into lines).
  std::string timeStampedData;
  std::string canonicalizationMethod;
  std::string signatureMethod;
  std::string referenceType;
  std::vector<std::string> referenceTransforms;
  std::string referenceDigestMethod;
  std::string referenceDigestValue;       // base64
  std::string signatureValue;             // base64
  std::vector<std::string> certificates;  // base64, in document order
  std::vector<manifestReference> manifest;
  std::optional<std::string> timeStamp;  // base64 of the EncapsulatedTimeStamp
};

// Refuses a document that is not one package signature: a root other than <signatures> with
// exactly one Signature, a SignedInfo without exactly one Reference to a Manifest of this
// document by its Id, Ids used twice, missing parts.
result<signatureReading> readSignatures(std::string_view document);

}  // namespace pel
