// Times the reading and the canonical form of the two shapes of signatures.xml that cost a
// naive reader most: one element with as many attributes as fit, and many namespace
// declarations in scope over many elements. Each shape is timed at a few sizes up to the
// reader's 16 MiB cap, so that growth shows (linear: time doubles with size).
//
//   xml_bench [largest size in bytes]      (default: the cap)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "signature/canonical_xml.h"
#include "signature/package_format.h"
#include "signature/xml_tree.h"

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

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void measure(const char* shape, const std::string& document) {
  auto start = std::chrono::steady_clock::now();
  result<xmlNode> root = parseXml(document);
  double read = secondsSince(start);
  if (!root.ok()) {
    std::printf("%-16s %10zu bytes  refused in %8.3f s: %s\n", shape, document.size(), read,
                root.err().message().c_str());
    return;
  }
  start = std::chrono::steady_clock::now();
  std::string canonical = canonicalXml(root.value(), xmlScope{});
  double render = secondsSince(start);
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
  for (size_t s : sizes) measure("attributes", manyAttributes(s));
  for (size_t s : sizes) measure("namespaces", manyNamespaces(s));
  return 0;
}
