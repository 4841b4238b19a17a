#include "tools/payload/identity.h"

#include <cstdio>
#include <system_error>

#include "payload/payload_memory_sink.h"
#include "payload/payload_reader.h"
#include "tools/payload/pack_folder.h"
#include "tools/payload/tool_lines.h"

namespace pel {

namespace {

constexpr std::string_view manifestEntry = "CSXS/manifest.xml";
// Where the payload is unpacked in memory; nothing is written there.
constexpr const char* memoryTarget = "C:\\payload";

result<std::string> manifestOfPayload(const std::filesystem::path& file) {
  result<std::string> payload = readWholeFile(file);
  if (!payload.ok()) return payload.err();
  memorySink sink(memoryTarget);
  if (error err = readPayload(payload.value(), memoryTarget, sink)) return err;
  // The sink finds names as Windows does, whatever their letter case.
  return sink.readFile(entryPath(memoryTarget, manifestEntry));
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
  bool folder = std::filesystem::is_directory(input, ec);
  std::filesystem::path shown = folder ? input / "CSXS" / "manifest.xml" : input;
  result<std::string> document = folder ? readWholeFile(shown) : manifestOfPayload(input);
  if (!document.ok()) return errorf("%s：%w", shown.string(), document.err());
  result<manifestFacts> facts = readManifestFacts(document.value());
  if (!facts.ok()) return errorf("%s 中的 %s：%w", input.string(), manifestEntry, facts.err());
  return facts;
}

int identityCommand(const std::filesystem::path& input) {
  result<manifestFacts> facts = readIdentity(input);
  std::string text = facts.ok() ? identityLines(facts.value()) : facts.err().message() + "\n";
  std::fwrite(text.data(), 1, text.size(), facts.ok() ? stdout : stderr);
  std::fflush(facts.ok() ? stdout : stderr);
  return facts.ok() ? 0 : 1;
}

}  // namespace pel
