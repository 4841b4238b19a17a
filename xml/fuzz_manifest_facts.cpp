// libFuzzer target: the manifest facts of documents from outside (an installed copy may hold
// anything). Besides not crashing or running past the reader's bounds:
// - what is read is consistent: a bundle ID, host ranges that read again the same from the
//   text kept, bounds accepted exactly as their brackets say;
// - a version the reader accepts is written back the same way it reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/panel_manifest.h"

namespace {

using namespace pel;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void checkVersion(std::string_view text) {
  std::optional<panelVersion> version = parsePanelVersion(text);
  if (!version) return;
  std::string again;
  for (uint32_t number : *version) again += (again.empty() ? "" : ".") + std::to_string(number);
  std::optional<panelVersion> reread = parsePanelVersion(again);
  check(reread && comparePanelVersions(*reread, *version) == 0);
}

void checkRange(const hostVersionRange& range) {
  result<hostVersionRange> again = parseHostVersionRange(range.name, range.version);
  check(again.ok());
  check(again->version == range.version && again->low == range.low && again->high == range.high &&
        again->lowInclusive == range.lowInclusive && again->highInclusive == range.highInclusive);
  if (!range.high) {
    check(hostRangeAccepts(range, range.low));
    return;
  }
  if (comparePanelVersions(range.low, *range.high) < 0) {
    check(hostRangeAccepts(range, range.low) == range.lowInclusive);
    check(hostRangeAccepts(range, *range.high) == range.highInclusive);
  } else if (comparePanelVersions(range.low, *range.high) > 0) {
    check(!hostRangeAccepts(range, range.low) && !hostRangeAccepts(range, *range.high));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkVersion(input);
  result<manifestFacts> facts = readManifestFacts(input);
  if (!facts.ok()) {
    check(!facts.err().message().empty());
    return 0;
  }
  check(!facts->bundleId.empty());
  checkVersion(facts->bundleVersion);
  for (const std::string& id : facts->extensionIds) check(!id.empty());
  for (const hostVersionRange& range : facts->hosts) checkRange(range);
  return 0;
}
