#include "tools/payload/identity.h"

#include <system_error>
#include <vector>

#include "base/ascii_case.h"
#include "payload/payload_format.h"
#include "tools/payload/container_entries.h"
#include "tools/payload/pack_folder.h"
#include "tools/payload/tool_lines.h"

namespace pel {

namespace {

constexpr std::string_view manifestEntry = "CSXS/manifest.xml";

// The manifest as an install writes it from a payload or an installer: the entries that pass
// the checks of `verify`, then the one that Windows opens by that name, whatever its letter case.
result<std::string> manifestOfContainer(const std::filesystem::path& input) {
  result<std::string> container = readContainer(input);
  if (!container.ok()) return std::move(container).err();
  result<std::vector<payloadEntry>> entries = checkedContainerEntries(container.value());
  // The container's refusals name an entry, not the file.
  if (!entries.ok()) return errorf("%s：%w", input.string(), entries.err());
  for (payloadEntry& entry : entries.value())
    if (equalsIgnoringAsciiCase(entry.name, manifestEntry)) return std::move(entry.data);
  return errorf("%s：%w", input.string(), errorf(payloadMissingEntry, manifestEntry));
}

}  // namespace

std::string identityLines(const manifestFacts& facts) {
  std::string out = toolLine("bundle-id", facts.bundleId);
  if (!facts.bundleVersion.empty()) out += toolLine("bundle-version", facts.bundleVersion);
  for (const std::string& id : facts.extensionIds) out += toolLine("extension-id", id);
  for (const hostVersionRange& host : facts.hosts)
    out += toolLine("host", host.name + " " + host.version);
  for (const std::string& runtime : facts.runtimes) out += toolLine("runtime", runtime);
  if (!facts.menu.empty()) out += toolLine("menu", facts.menu);
  return out;
}

result<manifestFacts> readIdentity(const std::filesystem::path& input) {
  std::error_code ec;
  // A file that cannot be read is named by readWholeFile's refusal.
  result<std::string> document = std::filesystem::is_directory(input, ec)
                                     ? readWholeFile(input / "CSXS" / "manifest.xml")
                                     : manifestOfContainer(input);
  if (!document.ok()) return std::move(document).err();
  result<manifestFacts> facts = readManifestFacts(document.value());
  if (!facts.ok()) return errorf("%s 中的 %s：%w", input.string(), manifestEntry, facts.err());
  return facts;
}

}  // namespace pel
