// Fuzzes the reading of signatures.xml, which comes from outside. Besides not crashing: the
// canonical form of whatever parses must parse again to the same canonical form (canonical XML
// is a fixed point), and a document read as a signature must have its canonical parts.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "signature/canonical_xml.h"
#include "signature/signature_document.h"
#include "signature/xml_tree.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pel;
  std::string_view document(reinterpret_cast<const char*>(data), size);
  pel::result<xmlNode> root = parseXml(document);
  if (root.ok()) {
    std::string canonical = canonicalXml(root.value(), xmlScope{});
    pel::result<xmlNode> again = parseXml(canonical);
    check(again.ok(), "the canonical form does not parse");
    check(canonicalXml(again.value(), xmlScope{}) == canonical, "canonical form not a fixed point");
  }
  pel::result<signatureReading> reading = readSignatures(document);
  if (reading.ok()) {
    check(reading->canonicalSignedInfo.starts_with("<"), "no canonical SignedInfo");
    check(reading->canonicalManifest.starts_with("<"), "no canonical Manifest");
    check(!reading->certificates.empty(), "no certificate");
  }
  return 0;
}
