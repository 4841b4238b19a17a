#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace pel {
namespace {

TEST(XmlTree, ReadsElementsAttributesAndText) {
  result<xmlNode> root = parseXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c -->"
      "<a xmlns=\"urn:a\" x='1&amp;2' y=\"t\tab\r\nline\">one&lt;&#x41;&#66;"
      "<![CDATA[<raw>]]><!-- gone --><b:c xmlns:b=\"urn:b\"/>\r\ntwo</a>\n");
  ASSERT_TRUE(root.ok()) << root.err().message();
  EXPECT_EQ(root->name, "a");
  ASSERT_EQ(root->attributes.size(), 3u);
  EXPECT_EQ(*findAttribute(root.value(), "x"), "1&2");
  // Literal white space in a value becomes spaces, a CRLF one space.
  EXPECT_EQ(*findAttribute(root.value(), "y"), "t ab line");
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[0].text, "one<AB<raw>");
  EXPECT_EQ(root->children[2].text, "\ntwo");
  xmlScope inside = enterElement(xmlScope{}, root.value());
  EXPECT_EQ(namespaceOf(root.value(), inside), "urn:a");
  const xmlNode& c = root->children[1];
  EXPECT_EQ(localName(c.name), "c");
  EXPECT_EQ(namespaceOf(c, enterElement(inside, c)), "urn:b");
}

// signatures.xml comes from outside: what it never holds, and what makes parsers unsafe, is
// refused with a message.
TEST(XmlTree, RefusesWhatTheFormatNeverHolds) {
  std::string deep;
  for (int i = 0; i <= xmlMaxDepth; ++i) deep += "<a>";
  for (int i = 0; i <= xmlMaxDepth; ++i) deep += "</a>";
  auto withAttributes = [](size_t n) {
    std::string e = "<a";
    for (size_t i = 0; i < n; ++i) e += " a" + std::to_string(i) + "=''";
    return e + "/>";
  };
  EXPECT_TRUE(parseXml(withAttributes(xmlMaxAttributes)).ok());
  // One local name in two namespaces, and one namespace with two local names, are two names.
  EXPECT_TRUE(parseXml("<a xmlns:p='urn:x' xmlns:q='urn:y' p:a='1' q:a='2' a='3' p:b=''/>").ok());
  const std::string bad[] = {
      "",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a>&e;</a>",
      "<?pi x?><a/>",
      "<a><?pi x?></a>",
      "<a></b>",
      "<a>",
      "<a/><b/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a y='' x=\"1\" z='' x=\"2\"/>",
      "<a xmlns:p='urn:x' xmlns:q='urn:x' p:a='1' q:a='2'/>",
      "<a x=1/>",
      "<a x=\"<\"/>",
      "<p:a/>",
      "<a p:x=\"1\"/>",
      "<a xmlns:p=\"\"/>",
      "<a>\xC3</a>",
      "<a>\x01</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>]]></a>",
      "<a><!-- x -- y --></a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
      deep,
      withAttributes(xmlMaxAttributes + 1),
  };
  for (const std::string& document : bad) {
    result<xmlNode> root = parseXml(document);
    EXPECT_FALSE(root.ok()) << document;
  }
}

// A walk that pops what it never pushed is a fault of the walk: it ends the program with a line
// instead of reading past the table.
TEST(XmlTreeDeathTest, BindingStackRefusesAPopWithoutItsPush) {
  xmlBindingStack stack;
  stack.push("p", "urn:outer");
  stack.push("p", "urn:inner");
  stack.pop("p");
  EXPECT_EQ(stack.find("p"), "urn:outer");
  stack.pop("p");
  EXPECT_FALSE(stack.find("p").has_value());
  EXPECT_DEATH(stack.pop("p"), "never pushed");
  EXPECT_DEATH(stack.pop("q"), "never pushed");
}

// The scope of an element is read from its ancestors' declarations, the nearest winning; an
// undeclared default namespace is an empty binding, and xml:* attributes are inherited.
TEST(XmlTree, ScopeReadsTheNearestDeclarations) {
  result<xmlNode> root = parseXml(
      "<a xmlns='urn:d' xmlns:p='urn:p1' xml:lang='en'><b xmlns:p='urn:p2' xmlns=''>"
      "<c xml:lang='de'/></b></a>");
  ASSERT_TRUE(root.ok()) << root.err().message();
  const xmlNode& b = root->children[0];
  const xmlNode& c = b.children[0];
  xmlScope inA = enterElement(xmlScope{}, root.value());
  xmlScope inC = enterElement(enterElement(inA, b), c);
  EXPECT_EQ(namespaceBinding(inA, "p"), "urn:p1");
  EXPECT_EQ(namespaceBinding(inC, "p"), "urn:p2");
  EXPECT_EQ(namespaceBinding(inC, ""), "");
  EXPECT_FALSE(namespaceBinding(inC, "q").has_value());
  EXPECT_EQ(namespacesInScope(inC), (xmlNameMap{{"", ""}, {"p", "urn:p2"}}));
  EXPECT_EQ(xmlAttributesInScope(inA), (xmlNameMap{{"xml:lang", "en"}}));
  EXPECT_EQ(xmlAttributesInScope(inC), (xmlNameMap{{"xml:lang", "de"}}));
  EXPECT_EQ(namespaceDeclarations(b), (xmlNameMap{{"", ""}, {"p", "urn:p2"}}));
  EXPECT_TRUE(namespaceDeclarations(c).empty());
}

}  // namespace
}  // namespace pel
