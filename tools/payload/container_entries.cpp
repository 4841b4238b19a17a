#include "tools/payload/container_entries.h"

#include <optional>

#include "assets/resource_ids.h"
#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/payload_reader.h"
#include "tools/payload/pack_folder.h"
#include "tools/payload/pe_resource.h"

namespace pel {

namespace {

// The resource type of the installer's container (RT_RCDATA), spelt out: winuser.h is not there
// on the build machine.
constexpr uint16_t rawDataResource = 10;
constexpr std::string_view noContainer =
    "%s 中没有安装包：它不是 pelmora-setup.exe，或不是本项目构建的安装程序";

// Where the container is extracted to in memory; nothing is written there.
constexpr const char* memoryTarget = "C:\\payload";

// The entry name of a path below the in-memory target, in its "/" form.
std::string entryNameOf(const std::string& path) {
  std::string prefix = std::string(memoryTarget) + "\\";
  std::string name = path.starts_with(prefix) ? path.substr(prefix.size()) : path;
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// A refusal of the in-memory file system (it stands for Windows) carries only a system code; the
// user learns which entry it was, in the packer's words. The code stays as the cause.
error named(const error& err, const memorySink& sink) {
  if (err.systemCode() == 0 || sink.lastRefusedPath().empty()) return err;
  std::string name = entryNameOf(sink.lastRefusedPath());
  switch (err.systemCode()) {
    case memoryFileExists:
    case memoryAlreadyExists:
      return wrapError(formatText(payloadDuplicateName, {name}), err);
    case memoryInvalidName:
      return wrapError(formatText(payloadInvalidName, {name}), err);
    default:
      return errorf("%s：%w", name, err);
  }
}

}  // namespace

result<std::string> readContainer(const std::filesystem::path& input) {
  result<std::string> file = readWholeFile(input);
  if (!file.ok() || !looksLikeExecutable(file.value())) return file;
  result<std::optional<std::string_view>> found =
      findResource(file.value(), rawDataResource, PEL_RESOURCE_PAYLOAD);
  if (!found.ok()) return errorf("%s：%w", input.string(), found.err());
  if (!found.value()) return errorf(noContainer, input.string());
  return std::string(*found.value());
}

result<std::vector<payloadEntry>> checkedContainerEntries(std::string_view container,
                                                          const passedEntry& passed) {
  memorySink sink(memoryTarget);
  error err = readPayload(container, memoryTarget, sink);
  std::vector<payloadEntry> entries;
  for (const std::string& path : sink.written()) {
    entries.push_back({entryNameOf(path), sink.nodes().at(path).data, std::nullopt});
    if (!passed) continue;
    if (error refused = passed(entries.back())) return refused;
  }
  if (err) return named(err, sink);
  if (error rules = checkPackedEntries(entries)) return rules;
  return entries;
}

result<std::vector<payloadEntry>> checkedEntries(const std::filesystem::path& input,
                                                 const passedEntry& passed) {
  result<std::string> container = readContainer(input);
  if (!container.ok()) return std::move(container).err();
  return checkedContainerEntries(container.value(), passed);
}

}  // namespace pel
