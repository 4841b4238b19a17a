// A small XML reader for documents that come from outside, the panel's signatures.xml and its
// CSXS/manifest.xml: elements, attributes and text only. It refuses what these documents never
// hold, what makes parsers unsafe and what canonical XML has no answer for: document type
// declarations (and with them any entity but the five predefined), processing instructions,
// invalid UTF-8, names that are not qualified names, undeclared prefixes, two attributes with one
// expanded name, relative namespace URIs, bindings of the xml and xmlns prefixes and namespaces,
// an encoding other than UTF-8, nesting deeper than xmlMaxDepth, more than xmlMaxAttributes on an
// element. Time and memory are linear in the document's size.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pel {

inline constexpr int xmlMaxDepth = 64;
// Attributes of one element, namespace declarations included: a signature's elements have three
// at most.
inline constexpr size_t xmlMaxAttributes = 256;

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

using xmlNameMap = std::map<std::string, std::string, std::less<>>;

// What an element inherits: the namespace bindings in scope and the xml:* attributes, which
// inclusive canonical XML carries into a subset. There is one model of namespace scope, the
// declarations in the tree itself: a scope is the chain of elements it lies in, outermost first,
// and is read from their attributes (the tree must outlive it). A walk from the top down keeps
// what is bound in an xmlBindingStack instead.
struct xmlScope {
  std::vector<const xmlNode*> elements;  // empty: nothing in scope
};

inline constexpr std::string_view xmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view xmlnsNamespaceUri = "http://www.w3.org/2000/xmlns/";

// The document element of `document`, which must be UTF-8 (an encoding declaration may only say
// so). A message says where the document went wrong.
result<xmlNode> parseXml(std::string_view document);

// The scope inside `element`, given the scope of its parent.
xmlScope enterElement(const xmlScope& outer, const xmlNode& element);
// The URI bound to `prefix` ("" for the default namespace) in `scope`: nullopt where nothing
// binds it, empty where the default namespace is undeclared.
std::optional<std::string_view> namespaceBinding(const xmlScope& scope, std::string_view prefix);
// Everything in scope, the nearest declaration of each name winning.
xmlNameMap namespacesInScope(const xmlScope& scope);
xmlNameMap xmlAttributesInScope(const xmlScope& scope);
// The namespace bindings `element` declares, prefix to URI ("" for the default namespace, an
// empty URI where it undeclares the default). An explicit binding of the xml prefix, which
// always holds, is not one.
xmlNameMap namespaceDeclarations(const xmlNode& element);

// The namespace bindings in scope while a tree is walked from the top down: an element's
// declarations are pushed when it is entered and popped when it is left, so that a lookup does
// not depend on the depth. It holds views: what is pushed must outlive its pop.
class xmlBindingStack {
 public:
  void push(std::string_view prefix, std::string_view uri) { bound_[prefix].push_back(uri); }
  // Undoes the latest push of `prefix`; a pop without its push ends the program (a fault of
  // the walk, never of the document).
  void pop(std::string_view prefix);
  // As namespaceBinding.
  std::optional<std::string_view> find(std::string_view prefix) const;

 private:
  std::map<std::string_view, std::vector<std::string_view>, std::less<>> bound_;
};

std::string_view localName(std::string_view qualifiedName);
std::string_view prefixOf(std::string_view qualifiedName);  // "" when there is none
// The element's namespace URI; `inside` is the scope inside it.
std::string namespaceOf(const xmlNode& element, const xmlScope& inside);
// The attribute's value, or nullptr when the element has none of that (qualified) name.
const std::string* findAttribute(const xmlNode& element, std::string_view name);
// The element's text children joined; elements inside are skipped.
std::string textOf(const xmlNode& element);

}  // namespace pel
