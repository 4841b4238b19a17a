// libxml2's reading and canonical XML 1.0 of a document: the reference that the tests and the
// fuzzer compare our reader and canonical form with. Build machine, tests only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pel {

struct libxml2Reading {
  bool wellFormed = false;  // well-formed XML with well-formed namespaces, to libxml2
  // libxml2 refused a namespace name as no valid URI. Its URI parser is stricter than RFC 3986
  // (it refuses an empty port, "http://host:/"), so such a refusal says nothing about our reader.
  bool namespaceUriRefused = false;
  // Canonical XML 1.0 without comments (xmlC14NDocDumpMemory); nullopt where libxml2 refuses to
  // canonicalise the document (a relative namespace URI, for one).
  std::optional<std::string> canonical;
};

// The whole document, or with `apexXPath` (such as "/*/*[1]") the subset of that element and
// everything below it, its attributes and namespace nodes included: the subset a same-document
// reference selects.
libxml2Reading libxml2Canonical(std::string_view document, const char* apexXPath = nullptr);

}  // namespace pel
