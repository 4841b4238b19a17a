#include "signature/canonical_xml.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace pel {

namespace {

void appendEscapedText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        out += c;
    }
  }
}

void appendEscapedAttribute(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        out += c;
    }
  }
}

struct sortedAttribute {
  std::string_view namespaceUri;
  std::string_view local;
  std::string_view name;
  std::string_view value;
};

// Renders `e` and everything below it. `bindings` holds what is bound at the parent. The apex
// renders every binding in scope (an undeclared default namespace is no binding, and the xml
// prefix's is never rendered) and, as its own, the xml:* attributes of its ancestors that it
// does not set; below it, the whole subtree being rendered, an element renders what it binds
// differently from its parent. `parent` is read at the apex only.
void render(std::string& out, const xmlNode& e, const xmlScope* parent, xmlBindingStack& bindings) {
  bool apex = parent != nullptr;
  // At the apex everything in scope is pushed (and only rendered where bound), below it what
  // the element declares.
  xmlNameMap pushed = apex ? namespacesInScope(enterElement(*parent, e)) : namespaceDeclarations(e);
  xmlNameMap declarations;  // by prefix, the default namespace ("") first
  for (const auto& [prefix, uri] : pushed) {
    if (apex ? !uri.empty() : uri != bindings.find(prefix).value_or(""))
      declarations.emplace(prefix, uri);
  }
  for (const auto& [prefix, uri] : pushed) bindings.push(prefix, uri);

  std::vector<sortedAttribute> attributes;
  for (const xmlAttribute& a : e.attributes) {
    std::string_view prefix = prefixOf(a.name);
    if (a.name == "xmlns" || prefix == "xmlns") continue;
    std::string_view uri;
    if (prefix == "xml")
      uri = xmlNamespaceUri;
    else if (!prefix.empty())
      uri = bindings.find(prefix).value_or("");
    attributes.push_back({uri, localName(a.name), a.name, a.value});
  }
  // The apex of a subset carries the xml:* attributes of its ancestors that it does not set.
  xmlNameMap inherited;
  if (apex) {
    inherited = xmlAttributesInScope(*parent);
    for (const xmlAttribute& a : e.attributes) inherited.erase(a.name);
    for (const auto& [name, value] : inherited)
      attributes.push_back({xmlNamespaceUri, localName(name), name, value});
  }
  // The reader refuses two attributes with one expanded name: the order is total.
  std::sort(attributes.begin(), attributes.end(), [](const auto& a, const auto& b) {
    return std::tie(a.namespaceUri, a.local) < std::tie(b.namespaceUri, b.local);
  });

  out += '<';
  out += e.name;
  for (const auto& [prefix, uri] : declarations) {
    out += prefix.empty() ? " xmlns" : " xmlns:" + prefix;
    out += "=\"";
    appendEscapedAttribute(out, uri);
    out += '"';
  }
  for (const sortedAttribute& a : attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    appendEscapedAttribute(out, a.value);
    out += '"';
  }
  out += '>';
  for (const xmlNode& child : e.children) {
    if (child.isText) {
      appendEscapedText(out, child.text);
    } else {
      render(out, child, nullptr, bindings);
    }
  }
  out += "</";
  out += e.name;
  out += '>';
  for (const auto& [prefix, uri] : pushed) bindings.pop(prefix);
}

}  // namespace

std::string canonicalXml(const xmlNode& element, const xmlScope& parentScope) {
  std::string out;
  xmlBindingStack bindings;
  render(out, element, &parentScope, bindings);
  return out;
}

}  // namespace pel
