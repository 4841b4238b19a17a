#include "signature/canonical_xml.h"

#include <gtest/gtest.h>

#include <functional>

namespace pel {
namespace {

// The canonical form of the first element named `name` in `document`, as the subset a
// same-document reference to it selects.
std::string canonicalOf(std::string_view document, std::string_view name) {
  result<xmlNode> root = parseXml(document);
  EXPECT_TRUE(root.ok()) << root.err().message();
  if (!root.ok()) return {};
  std::function<std::string(const xmlNode&, const xmlScope&)> find =
      [&](const xmlNode& e, const xmlScope& parent) -> std::string {
    if (e.name == name) return canonicalXml(e, parent);
    xmlScope inside = enterElement(parent, e);
    for (const xmlNode& child : e.children) {
      if (child.isText) continue;
      std::string found = find(child, inside);
      if (!found.empty()) return found;
    }
    return {};
  };
  return find(root.value(), xmlScope{});
}

TEST(CanonicalXml, RendersSubsetsAsCanonicalXml10) {
  struct {
    const char* document;
    const char* element;
    const char* canonical;
  } rows[] = {
      // The apex takes the namespaces in scope; empty elements get end tags.
      {"<r xmlns=\"urn:d\"><s><m Id=\"x\"/></s></r>", "s",
       "<s xmlns=\"urn:d\"><m Id=\"x\"></m></s>"},
      // Declarations in prefix order, the default first; a redundant one below is dropped.
      {"<r xmlns:b=\"urn:b\" xmlns:a=\"urn:a\"><s xmlns=\"urn:d\"><t xmlns:a=\"urn:a\"/></s></r>",
       "s", "<s xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"><t></t></s>"},
      // Attributes by namespace URI then local name, unqualified ones first.
      {"<s xmlns:z=\"urn:a\" xmlns:a=\"urn:z\" z:k=\"1\" a:b=\"2\" c=\"3\" b=\"4\"/>", "s",
       "<s xmlns:a=\"urn:z\" xmlns:z=\"urn:a\" b=\"4\" c=\"3\" z:k=\"1\" a:b=\"2\"></s>"},
      // Escapes of text and of attribute values; CR from a reference stays visible.
      {"<s a=\"&lt;&amp;&quot;&#9;&#10;&#13;>\">&lt;&amp;&gt;&#13;\"'</s>", "s",
       "<s a=\"&lt;&amp;&quot;&#x9;&#xA;&#xD;>\">&lt;&amp;&gt;&#xD;\"'</s>"},
      // Comments go, CDATA becomes text, line ends are LF.
      {"<s>a\r\n<!-- c --><![CDATA[<&>]]></s>", "s", "<s>a\n&lt;&amp;&gt;</s>"},
      // xml:* attributes of ancestors reach the apex; an undeclared default is not rendered
      // on the apex, and is below a declared one.
      {"<r xml:lang=\"zh\" xmlns=\"urn:d\"><s xmlns=\"\"><t/></s><u><v xmlns=\"\"/></u></r>", "s",
       "<s xml:lang=\"zh\"><t></t></s>"},
      {"<r xmlns=\"urn:d\"><u><v xmlns=\"\"/></u></r>", "u",
       "<u xmlns=\"urn:d\"><v xmlns=\"\"></v></u>"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(canonicalOf(r.document, r.element), r.canonical) << r.document;
}

}  // namespace
}  // namespace pel
