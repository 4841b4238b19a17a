// Canonical XML 1.0 (W3C, 2001, inclusive, without comments) of one element and everything
// below it: the document subset that a same-document reference such as "#PackageContents"
// selects, and the form that signatures are computed over.
#pragma once

#include <string>

#include "xml/xml_tree.h"

namespace pel {

// `parentScope` is what is in scope at the element's parent: the element renders those
// namespace declarations and xml:* attributes as its own. Empty elements get an end tag,
// attributes double quotes, and namespace declarations and attributes come in canonical order.
std::string canonicalXml(const xmlNode& element, const xmlScope& parentScope);

}  // namespace pel
