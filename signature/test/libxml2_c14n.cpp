/*
 * Parses a document with libxml2 and turns the whole of it, or the subtree that a path selects,
 * into canonical XML. A stage that fails returns the reading as filled so far, so the caller sees
 * how far libxml2 got. The holders free in reverse order of declaration, the node set before the
 * tree it points into.
 */
#include "signature/test/libxml2_c14n.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <mutex>

#include "signature/free_with.h"

namespace pel {

namespace {

void silent(void*, const char*, ...) {}

}  // namespace

libxml2Reading libxml2Canonical(std::string_view document, const char* apexXPath) {
  static std::once_flag initialized;
  std::call_once(initialized, [] {
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, silent);  // C14N reports through it besides its result
  });
  libxml2Reading out;
  std::unique_ptr<xmlParserCtxt, freeWith<xmlFreeParserCtxt>> context(xmlNewParserCtxt());
  if (!context) return out;
  std::unique_ptr<xmlDoc, freeWith<xmlFreeDoc>> doc(xmlCtxtReadMemory(
      context.get(), document.data(), static_cast<int>(document.size()), "signatures.xml", nullptr,
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  out.wellFormed = doc && context->wellFormed && context->nsWellFormed;
  out.namespaceUriRefused = doc && context->wellFormed && !context->nsWellFormed &&
                            context->lastError.code == XML_WAR_NS_URI;
  if (!out.wellFormed) return out;

  std::unique_ptr<xmlXPathContext, freeWith<xmlXPathFreeContext>> xpath;
  std::unique_ptr<xmlXPathObject, freeWith<xmlXPathFreeObject>> selected;
  xmlNodeSetPtr nodes = nullptr;
  if (apexXPath != nullptr) {
    std::string a(apexXPath);
    std::string expression = "(" + a + "//. | " + a + "//@* | " + a + "//namespace::*)";
    xpath.reset(xmlXPathNewContext(doc.get()));
    if (xpath)
      selected.reset(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()),
                                            xpath.get()));
    if (!selected || !selected->nodesetval || selected->nodesetval->nodeNr == 0) return out;
    nodes = selected->nodesetval;
  }
  xmlChar* text = nullptr;
  int length = xmlC14NDocDumpMemory(doc.get(), nodes, XML_C14N_1_0, nullptr, 0, &text);
  // A negative length is a refusal and leaves canonical unset; length 0 is a valid empty result.
  if (length >= 0 && text != nullptr)
    out.canonical.emplace(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  else if (length == 0)
    out.canonical.emplace();
  xmlFree(text);
  return out;
}

}  // namespace pel
