// A small XML reader for signatures.xml, which comes from outside: elements, attributes and text
// only. It refuses what the format never holds and what makes parsers unsafe: document type
// declarations (and with them any entity but the five predefined), processing instructions,
// invalid UTF-8, undeclared prefixes, nesting deeper than xmlMaxDepth.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pel {

inline constexpr int xmlMaxDepth = 64;

struct xmlAttribute {
  std::string name;   // qualified, as written
  std::string value;  // references resolved, white space normalised as XML does
};

// An element or a run of text. Comments are dropped; CDATA sections become text.
struct xmlNode {
  bool isText = false;
  std::string name;                      // element: qualified name, as written
  std::vector<xmlAttribute> attributes;  // element: document order, xmlns ones included
  std::string text;                      // text: character data with line ends as LF
  std::vector<xmlNode> children;         // element
};

// What an element inherits from its ancestors: the namespace bindings in scope (prefix to URI,
// "" for the default namespace, an empty URI where it was undeclared) and the xml:* attributes,
// which inclusive canonical XML carries into a subset.
struct xmlScope {
  std::map<std::string, std::string> namespaces;
  std::map<std::string, std::string> xmlAttributes;
};

inline constexpr std::string_view xmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";

// The document element of `document`, which must be UTF-8 (an encoding declaration may only say
// so). A message says where the document went wrong.
result<xmlNode> parseXml(std::string_view document);

// The scope inside `element`, given the scope of its parent.
xmlScope enterElement(const xmlScope& outer, const xmlNode& element);
std::string_view localName(std::string_view qualifiedName);
// The element's namespace URI; `inside` is the scope inside it.
std::string namespaceOf(const xmlNode& element, const xmlScope& inside);
// The attribute's value, or nullptr when the element has none of that (qualified) name.
const std::string* findAttribute(const xmlNode& element, std::string_view name);
// The element's text children joined; elements inside are skipped.
std::string textOf(const xmlNode& element);

}  // namespace pel
