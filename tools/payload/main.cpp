// pelmora-payload: packs the extension folder into the installer's payload at build time, signs
// the folder with the host's package signature first, and lists, verifies or (Windows build)
// extracts a payload with the installer's own code. `verify` passes only what installs on
// Windows and loads in the host: the extraction's checks into memory, with names that behave as
// Windows file names, then the packer's rules, then the panel's signature over the files. A built
// installer can stand for a payload: its compiled-in container is read from its resources.
//
// Signing and the signature check are in the native build only: the signature library is not
// built for Windows, and the Windows build says so.
//
// Exit status: 0 success, 1 refused (the reason on standard error, in UTF-8, as the installer
// would word it), 2 usage error or a command this build does not have.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/resource_ids.h"
#include "base/paths.h"
#include "payload/payload_digest.h"
#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/payload_reader.h"
#include "payload/payload_writer.h"
#include "tools/payload/identity.h"
#include "tools/payload/pack_folder.h"
#include "tools/payload/pe_resource.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "base/utf.h"
#include "install/payload_extract.h"
#else
#include "tools/payload/panel_signature.h"
#endif

namespace pel {

namespace {

namespace fs = std::filesystem;

constexpr const char* usage =
    "usage: pelmora-payload pack <folder> <payload>\n"
    "       pelmora-payload sign --pfx <file> --password-file <file> [--timestamp <url>]\n"
    "                            [--timestamp-roots <pem>] <folder>   (native build)\n"
    "       pelmora-payload list <payload | installer>\n"
    "       pelmora-payload show <payload | installer> <entry>\n"
    "       pelmora-payload verify [--timestamp-roots <pem>] <payload | installer | signed "
    "folder>\n"
    "       pelmora-payload extract <payload | installer> <empty folder>   (Windows build)\n";

#ifdef _WIN32
constexpr const char* noSignatureLibrary =
    "the Windows build has no signature library: the native build's pelmora-payload signs and "
    "checks the panel's signature";
#endif

// Where the signature sits in a signed folder, and so in the payload packed from it.
constexpr std::string_view signatureEntry = "META-INF/signatures.xml";

// The resource type of the installer's container (RT_RCDATA), spelt out: winuser.h is not there
// on the build machine.
constexpr uint16_t rawDataResource = 10;
constexpr std::string_view noContainer =
    "%s 中没有安装包：它不是 pelmora-setup.exe，或不是本项目构建的安装程序";

// Where list and verify pretend to extract to; nothing is written there.
constexpr const char* memoryTarget = "C:\\payload";

void writeText(FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int refuse(const error& err) {
  writeText(stderr, err.message() + "\n");
  return 1;
}

#ifdef _WIN32
int unavailable(std::string_view command) {
  writeText(stderr, std::string(command) + ": " + noSignatureLibrary + "\n");
  return 2;
}
#endif

#ifndef _WIN32
// What `verify` says of the panel's signature: who signed and until when, or why the host would
// refuse it.
int report(const result<packageSignature>& signature) {
  if (!signature.ok()) return refuse(errorf("面板签名无效：%w", signature.err()));
  writeText(stdout, "panel signature: valid\n" + describeSignature(signature.value()));
  return 0;
}
#endif

// The operands and "--name value" options that follow a command.
struct commandLine {
  std::vector<fs::path> operands;
  std::vector<std::pair<std::string, size_t>> options;  // name, index of its value in the args

  std::optional<size_t> option(std::string_view name) const {
    for (const auto& [given, index] : options)
      if (given == name) return index;
    return std::nullopt;
  }
};

// Nothing when an option is not one of `known`, is given twice or lacks its value.
std::optional<commandLine> parseCommand(const std::vector<std::string>& args,
                                        const std::vector<fs::path>& paths,
                                        std::initializer_list<std::string_view> known) {
  commandLine line;
  for (size_t i = 2; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      line.operands.push_back(paths[i]);
      continue;
    }
    bool isKnown = false;
    for (std::string_view name : known) isKnown = isKnown || args[i] == name;
    if (!isKnown || i + 1 == args.size() || line.option(args[i])) return std::nullopt;
    line.options.emplace_back(args[i], i + 1);
    ++i;
  }
  return line;
}

int pack(const fs::path& folder, const fs::path& output) {
  result<std::string> payload = packFolder(folder);
  if (!payload.ok()) return refuse(payload.err());
  if (error err = writeWholeFile(output, payload.value())) return refuse(err);
  return 0;
}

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

// The container in `input`: the file itself, or the one compiled into it when it is an
// installer (an executable).
result<std::string> readContainer(const fs::path& input) {
  result<std::string> file = readWholeFile(input);
  if (!file.ok() || !looksLikeExecutable(file.value())) return file;
  result<std::optional<std::string_view>> found =
      findResource(file.value(), rawDataResource, PEL_RESOURCE_PAYLOAD);
  if (!found.ok()) return errorf("%s：%w", input.string(), found.err());
  if (!found.value()) return errorf(noContainer, input.string());
  return std::string(*found.value());
}

// Runs every check of an extraction into memory, where names behave as on Windows, and then the
// packer's own rules on the entries read: what passes installs. With `list`, also prints the
// entries that passed the extraction, even when a later one fails.
result<std::vector<payloadEntry>> checkedEntries(const fs::path& input, bool list) {
  result<std::string> payload = readContainer(input);
  if (!payload.ok()) return payload.err();
  memorySink sink(memoryTarget);
  error err = readPayload(payload.value(), memoryTarget, sink);
  std::vector<payloadEntry> entries;
  sha256Hasher hasher;
  for (const std::string& path : sink.written()) {
    const std::string& data = sink.nodes().at(path).data;
    entries.push_back({entryNameOf(path), data, std::nullopt});
    if (!list) continue;
    result<sha256Digest> digest = hasher.digest(data);
    if (!digest.ok()) return digest.err();
    writeText(stdout, entries.back().name + " " + std::to_string(data.size()) + " " +
                          digestHex(digest.value()) + "\n");
  }
  if (err) return named(err, sink);
  if (error rules = checkPackedEntries(entries)) return rules;
  return entries;
}

// `list` stops after the container's checks; `verify` goes on to the panel's signature over the
// files, which the host checks before it loads the panel (the Windows build can only see that
// there is one).
int check(const fs::path& input, bool list, const fs::path& timeStampRoots = {}) {
  result<std::vector<payloadEntry>> checked = checkedEntries(input, list);
  if (!checked.ok()) return refuse(checked.err());
  if (list) return 0;
  const std::vector<payloadEntry>& entries = checked.value();
  bool signedPanel = false;
  for (const payloadEntry& entry : entries)
    signedPanel = signedPanel || entry.name == signatureEntry;
  if (!signedPanel) return refuse(errorf("面板未签名：安装包中没有 %s", signatureEntry));
#ifdef _WIN32
  (void)timeStampRoots;
  writeText(stderr, std::string("panel signature: not checked: ") + noSignatureLibrary + "\n");
  return 0;
#else
  return report(verifyEntries(entries, timeStampRoots));
#endif
}

// The bytes of one entry of a container that passes the container's checks, as they install
// (the build reads the panel's manifest from the payload it embeds this way).
int show(const fs::path& input, std::string_view name) {
  result<std::vector<payloadEntry>> checked = checkedEntries(input, false);
  if (!checked.ok()) return refuse(checked.err());
  for (const payloadEntry& entry : checked.value()) {
    if (entry.name != name) continue;
    writeText(stdout, entry.data);
    return 0;
  }
  return refuse(errorf(payloadMissingEntry, name));
}

int verifySignedFolder(const fs::path& folder, const fs::path& timeStampRoots) {
#ifdef _WIN32
  (void)folder;
  (void)timeStampRoots;
  return unavailable("verify <folder>");
#else
  return report(verifyFolder(folder, timeStampRoots));
#endif
}

int sign(const commandLine& line, const std::vector<std::string>& args,
         const std::vector<fs::path>& paths) {
#ifdef _WIN32
  (void)line;
  (void)args;
  (void)paths;
  return unavailable("sign");
#else
  std::optional<size_t> pfx = line.option("--pfx");
  std::optional<size_t> password = line.option("--password-file");
  if (!pfx || !password || line.operands.size() != 1) {
    writeText(stderr, usage);
    return 2;
  }
  signingSettings settings{paths[*pfx], paths[*password], "", ""};
  if (std::optional<size_t> url = line.option("--timestamp")) settings.timeStampUrl = args[*url];
  if (std::optional<size_t> roots = line.option("--timestamp-roots"))
    settings.timeStampRoots = paths[*roots];
  if (error err = signFolder(line.operands[0], settings)) return refuse(err);
  return 0;
#endif
}

int extract(const fs::path& input, const std::string& target) {
#ifdef _WIN32
  result<std::string> payload = readContainer(input);
  if (!payload.ok()) return refuse(payload.err());
  if (error err = extractPayload(payload.value(), target)) return refuse(err);
  return 0;
#else
  (void)input;
  (void)target;
  writeText(stderr, "extract: only in the Windows build\n");
  return 2;
#endif
}

int run(const std::vector<std::string>& args, const std::vector<fs::path>& paths) {
  if (args.size() == 4 && args[1] == "pack") return pack(paths[2], paths[3]);
  if (args.size() == 3 && args[1] == "list") return check(paths[2], true);
  if (args.size() == 4 && args[1] == "show") return show(paths[2], args[3]);
  if (args.size() == 4 && args[1] == "extract") return extract(paths[2], args[3]);
  if (args.size() == 3 && args[1] == "identity") return identityCommand(paths[2]);
  if (args.size() >= 2 && args[1] == "sign") {
    std::optional<commandLine> line =
        parseCommand(args, paths, {"--pfx", "--password-file", "--timestamp", "--timestamp-roots"});
    if (line) return sign(*line, args, paths);
  }
  if (args.size() >= 2 && args[1] == "verify") {
    std::optional<commandLine> line = parseCommand(args, paths, {"--timestamp-roots"});
    if (line && line->operands.size() == 1) {
      fs::path roots;
      if (std::optional<size_t> given = line->option("--timestamp-roots")) roots = paths[*given];
      std::error_code ec;
      if (fs::is_directory(line->operands[0], ec))
        return verifySignedFolder(line->operands[0], roots);
      return check(line->operands[0], false, roots);
    }
  }
  writeText(stderr, usage);
  return 2;
}

}  // namespace

}  // namespace pel

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Messages go out as the UTF-8 bytes they are, with "\n" line ends, not through the C
  // runtime's text-mode translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < argc; ++i) {
    args.push_back(pel::narrow(argv[i]));
    paths.emplace_back(argv[i]);
  }
  return pel::run(args, paths);
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::vector<std::filesystem::path> paths(args.begin(), args.end());
  return pel::run(args, paths);
}
#endif
