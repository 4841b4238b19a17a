// Times the reading and the canonical form of the shapes of signatures.xml that cost a naive
// reader most: one element with as many attributes as fit, and many namespace declarations in
// scope over many elements; and both again within the reader's limits. Each shape is timed at a few
// sizes up to the reader's 16 MiB cap, so that growth shows (linear: time doubles with size). Times
// are processor seconds of this process.
//
//   xml_bench [largest size in bytes [shape]]    (default: the cap, every shape)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "signature/canonical_xml.h"
#include "signature/package_format.h"
#include "xml/xml_tree.h"

namespace {

using namespace pel;

// <a a0="0" a1="1" ...> up to `size` bytes.
std::string manyAttributes(size_t size) {
  std::string d = "<a";
  for (size_t i = 0; d.size() + 32 < size; ++i) d += " a" + std::to_string(i) + "=\"v\"";
  return d + "/>";
}

// A root declaring a tenth of the document's bytes in namespaces, then as many empty children
// as fit: every child has all those declarations in scope.
std::string manyNamespaces(size_t size) {
  std::string d = "<r";
  for (size_t i = 0; d.size() < size / 10; ++i)
    d += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  d += ">";
  while (d.size() + 8 < size) d += "<n0:e/>";
  return d + "</r>";
}

// The two shapes within the reader's limits on attributes and depth: elements with as many
// attributes as an element may have, one after another; and the most declarations that can be
// in scope (each level of the deepest nesting declaring the most), over as many empty elements
// as fit.
std::string fullElements(size_t size) {
  std::string element = "<e";
  for (size_t i = 0; i < xmlMaxAttributes; ++i) element += " a" + std::to_string(i) + "=\"v\"";
  element += "/>";
  std::string d = "<r>";
  while (d.size() + element.size() + 4 < size) d += element;
  return d + "</r>";
}

std::string deepNamespaces(size_t size) {
  std::string d;
  int levels = xmlMaxDepth - 1;
  for (int level = 0; level < levels; ++level) {
    d += "<l";
    for (size_t i = 0; i < xmlMaxAttributes; ++i)
      d += " xmlns:n" + std::to_string(level) + "_" + std::to_string(i) +
           "=\"urn:" + std::to_string(level) + ":" + std::to_string(i) + "\"";
    d += ">";
  }
  while (d.size() + 10 + 4 * static_cast<size_t>(levels) < size) d += "<n0_0:e/>";
  for (int level = 0; level < levels; ++level) d += "</l>";
  return d;
}

// Processor time: on a shared build machine the wall clock mostly measures the neighbours.
double cpuSecondsSince(std::clock_t start) {
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

void measure(const char* shape, const std::string& document) {
  std::clock_t start = std::clock();
  result<xmlNode> root = parseXml(document);
  double read = cpuSecondsSince(start);
  if (!root.ok()) {
    std::printf("%-16s %10zu bytes  refused in %8.3f s: %s\n", shape, document.size(), read,
                root.err().message().c_str());
    return;
  }
  start = std::clock();
  std::string canonical = canonicalXml(root.value(), xmlScope{});
  double render = cpuSecondsSince(start);
  std::printf("%-16s %10zu bytes  read %8.3f s  canonical %8.3f s (%zu bytes)\n", shape,
              document.size(), read, render, canonical.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : signaturesMaxSize;
  std::vector<size_t> sizes;
  for (size_t s = largest; s >= 64 * 1024 && sizes.size() < 6; s /= 2)
    sizes.insert(sizes.begin(), s);
  struct {
    const char* name;
    std::string (*make)(size_t size);
  } shapes[] = {{"attributes", manyAttributes},
                {"namespaces", manyNamespaces},
                {"full-elements", fullElements},
                {"deep-namespaces", deepNamespaces}};
  std::string only = argc > 2 ? argv[2] : "";
  for (const auto& shape : shapes)
    if (only.empty() || only == shape.name)
      for (size_t s : sizes) measure(shape.name, shape.make(s));
  return 0;
}
