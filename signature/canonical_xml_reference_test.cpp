// Our reader and canonical form against libxml2's canonical XML 1.0 (xmlC14NDocDumpMemory), on
// whole documents and on the subset of one element, as a same-document reference selects it.
#include <gtest/gtest.h>

#include <vector>

#include "signature/canonical_xml.h"
#include "signature/package_format.h"
#include "signature/test/libxml2_c14n.h"
#include "signature/test/signature_test_support.h"

namespace pel {
namespace {

// `path` numbers child elements from 1 at each level below the root, as XPath does.
struct apex {
  std::string xpath = "/*";
  std::string ours;
  bool found = false;
};

apex subsetOf(const xmlNode& root, const std::vector<int>& path) {
  apex out;
  const xmlNode* e = &root;
  xmlScope parent;
  for (int step : path) {
    out.xpath += "/*[" + std::to_string(step) + "]";
    xmlScope inside = enterElement(parent, *e);
    const xmlNode* next = nullptr;
    int seen = 0;
    for (const xmlNode& child : e->children)
      if (!child.isText && ++seen == step) next = &child;
    if (next == nullptr) return out;
    e = next;
    parent = inside;
  }
  out.ours = canonicalXml(*e, parent);
  out.found = true;
  return out;
}

void expectSameAsLibxml2(const std::string& document, const std::vector<int>& subset) {
  result<xmlNode> root = parseXml(document);
  ASSERT_TRUE(root.ok()) << root.err().message() << "\n" << document;
  libxml2Reading whole = libxml2Canonical(document);
  ASSERT_TRUE(whole.wellFormed) << "libxml2 does not read it:\n" << document;
  ASSERT_TRUE(whole.canonical) << "libxml2 does not canonicalise it:\n" << document;
  EXPECT_EQ(canonicalXml(root.value(), xmlScope{}), *whole.canonical) << document;
  if (subset.empty()) return;
  apex a = subsetOf(root.value(), subset);
  ASSERT_TRUE(a.found) << a.xpath << " in\n" << document;
  libxml2Reading part = libxml2Canonical(document, a.xpath.c_str());
  ASSERT_TRUE(part.canonical) << a.xpath << " in\n" << document;
  EXPECT_EQ(a.ours, *part.canonical) << a.xpath << " in\n" << document;
}

// Documents the reader accepts, each with the element whose subset is compared too.
TEST(CanonicalXmlReference, MatchesLibxml2OnWholeDocumentsAndSubsets) {
  struct {
    const char* document;
    std::vector<int> subset;
  } rows[] = {
      // Declarations: default and prefixed, redundant ones below, the default undeclared.
      {"<r xmlns=\"urn:d\" xmlns:b=\"urn:b\" xmlns:a=\"urn:a\"><s xmlns:a=\"urn:a\" "
       "xmlns:c=\"http://c.example/ns#x\"><t xmlns=\"\"/><a:u xmlns:a=\"urn:other\"/></s></r>",
       {1}},
      {"<r xmlns=\"\"><s xmlns=\"urn:d\"><t xmlns=\"\"><u xmlns=\"urn:d\"/></t></s></r>", {1, 1}},
      // Attributes by namespace URI then local name, unqualified first, values escaped.
      {"<r xmlns:z=\"urn:a\" xmlns:a=\"urn:z\"><s z:k=\"1\" a:b=\"2\" c=\"3\" b=\"&lt;&amp;&quot;"
       "&#9;&#10;&#13;>'\" a:a=\"x\"/></r>",
       {1}},
      // Text: escapes, a CR from a reference, CDATA, comments gone, line ends, white space.
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<!-- c -->\n"
       "<r>\r\n <s a=\"t\tab\r\nline\">&lt;&amp;&gt;&#13;\"'<![CDATA[<&]]>]]&gt;<!-- x -->"
       "</s>\r\n</r>\n<!-- after -->\n",
       {1}},
      // xml:* attributes reach the apex of a subset, the nearest winning; its own stay.
      {"<r xml:lang=\"zh\" xml:space=\"preserve\" xmlns:p=\"urn:p\"><q xml:lang=\"en\">"
       "<s xml:space=\"default\" p:x=\"1\"><t/></s></q></r>",
       {1, 1}},
      // An explicit binding of xml is allowed and never rendered.
      {"<r xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"><s xml:lang=\"en\" "
       "xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/></r>",
       {1}},
      // Names and text beyond ASCII; character references.
      {"<\xE6\xA0\xB9 \xC3\xA9t\xC3\xA9=\"\xE2\x82\xAC\" xmlns:\xCF\x80=\"urn:pi\">"
       "<\xCF\x80:s>&#x4E2D;&#25991;\xF0\x9F\x98\x80</\xCF\x80:s></\xE6\xA0\xB9>",
       {1}},
      // Deep nesting with declarations on the way down.
      {"<a xmlns=\"urn:1\"><b xmlns:x=\"urn:x\"><c xmlns=\"urn:2\"><d xmlns:x=\"urn:y\" "
       "x:e=\"1\"><e xmlns=\"urn:1\"/></d></c></b></a>",
       {1, 1, 1}},
  };
  for (const auto& r : rows) expectSameAsLibxml2(r.document, r.subset);

  // Our own signatures.xml, whole, and the SignedInfo that its signature is over.
  expectSameAsLibxml2(readBytes(referenceFolder() / signaturesName), {1, 1});
}

// What canonical XML has no answer for, and what only looks like an XML declaration: refused.
// libxml2 reads most of these, and either refuses to canonicalise them or renders them in a
// way that two readers could disagree on.
TEST(CanonicalXmlReference, RefusesWhatCanonicalXmlHasNoAnswerFor) {
  const char* refused[] = {
      "<r xmlns:a=\"urn:x\" xmlns:b=\"urn:x\" a:k=\"1\" b:k=\"2\"/>",  // one expanded name twice
      "<r xmlns=\"relative/path\"/>",
      "<r xmlns:a=\"no-scheme\"/>",
      "<r xmlns:a=\"urn:a b\"/>",  // not a URI at all
      "<r xmlns:xml=\"urn:not-xml\"/>",
      "<r xmlns:xmlns=\"urn:x\"/>",
      "<r xmlns:a=\"http://www.w3.org/XML/1998/namespace\"/>",
      "<r xmlns=\"http://www.w3.org/2000/xmlns/\"/>",
      "<xmlns:r xmlns:r=\"urn:r\"/>",
      "<?xml-stylesheet href=\"a\"?><r/>",
      "<?xml version=\"1.0\"?><?pi?><r/>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" x=\"UTF-8\"?><r/>",
      "<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?><r/>",
      "<?xml encoding=\"UTF-8\"?><r/>",
      " <?xml version=\"1.0\"?><r/>",
      "<r a:=\"1\"/>",
      "<r:a:b xmlns:r=\"urn:r\"/>",
      "<r \xC3\x97=\"1\"/>",  // U+00D7 is no name character
  };
  for (const char* document : refused) EXPECT_FALSE(parseXml(document).ok()) << document;
}

}  // namespace
}  // namespace pel
