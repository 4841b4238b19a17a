// The host ecosystem's package signature: names, algorithm identifiers and the fixed texts of
// META-INF/signatures.xml (W3C XML Signature with one Manifest, optionally an XAdES time stamp).
#pragma once

#include <string_view>

namespace pel {

inline constexpr std::string_view mimetypeName = "mimetype";
inline constexpr std::string_view mimetypeText = "application/vnd.adobe.air-ucf-package+zip";
inline constexpr std::string_view signaturesFolder = "META-INF";
inline constexpr std::string_view signaturesName = "META-INF/signatures.xml";

inline constexpr std::string_view dsigNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view xadesNamespace = "http://uri.etsi.org/01903/v1.1.1#";
inline constexpr std::string_view c14nAlgorithm = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view rsaSha1Algorithm = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr std::string_view sha256Algorithm = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view manifestType = "http://www.w3.org/2000/09/xmldsig#Manifest";

inline constexpr std::string_view signatureId = "PackageSignature";
inline constexpr std::string_view signatureValueId = "PackageSignatureValue";
inline constexpr std::string_view manifestId = "PackageContents";

// Refused before reading: the reference's own files are a few kilobytes, a panel's some hundred.
inline constexpr size_t signaturesMaxSize = 16 * 1024 * 1024;

}  // namespace pel
