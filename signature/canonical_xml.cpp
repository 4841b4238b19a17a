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
  std::string namespaceUri;
  std::string local;
  std::string name;
  std::string value;
};

// `rendered` is the scope of the nearest rendered ancestor (nothing for the apex): a namespace
// declaration is rendered where its value differs from what that ancestor rendered. The whole
// subtree is rendered, so below the apex that is simply the parent's scope.
void render(std::string& out, const xmlNode& e, const xmlScope& rendered, const xmlScope& inScope,
            bool apex) {
  xmlScope inside = enterElement(inScope, e);

  std::vector<std::pair<std::string, std::string>> declarations;
  for (const auto& [prefix, uri] : inside.namespaces) {
    auto before = rendered.namespaces.find(prefix);
    std::string_view was;
    if (before != rendered.namespaces.end()) was = before->second;
    if (uri != was) declarations.emplace_back(prefix, uri);
  }  // std::map keeps them by prefix, the default namespace ("") first

  std::vector<sortedAttribute> attributes;
  for (const xmlAttribute& a : e.attributes) {
    if (a.name == "xmlns" || a.name.starts_with("xmlns:")) continue;
    size_t colon = a.name.find(':');
    std::string uri;
    if (colon != std::string::npos) {
      std::string prefix = a.name.substr(0, colon);
      uri = prefix == "xml" ? std::string(xmlNamespaceUri) : inside.namespaces[prefix];
    }
    attributes.push_back({uri, std::string(localName(a.name)), a.name, a.value});
  }
  // The apex of a subset carries the xml:* attributes of its ancestors that it does not set.
  if (apex) {
    for (const auto& [name, value] : inScope.xmlAttributes) {
      if (findAttribute(e, name) == nullptr)
        attributes.push_back({std::string(xmlNamespaceUri), name.substr(4), name, value});
    }
  }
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
      render(out, child, inside, inside, false);
    }
  }
  out += "</";
  out += e.name;
  out += '>';
}

}  // namespace

std::string canonicalXml(const xmlNode& element, const xmlScope& parentScope) {
  std::string out;
  render(out, element, xmlScope{}, parentScope, true);
  return out;
}

}  // namespace pel
