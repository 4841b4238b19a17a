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
// would word it), 2 usage error or a command this build does not have, 3 `sign` refused because
// the time stamp it asked for did not come back (nothing else failed: try again later, or name
// another authority).
//
// With --format=lines, `verify` and `pack` also write what a script acts on to standard output
// in the tool's line form (tool_lines.h); the words for people stay where they are.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "payload/payload_digest.h"
#include "payload/payload_format.h"
#include "payload/payload_writer.h"
#include "tools/payload/container_entries.h"
#include "tools/payload/identity.h"
#include "tools/payload/pack_folder.h"
#include "tools/payload/tool_lines.h"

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
    "       pelmora-payload verify --format=lines [--timestamp-roots <pem>] <...>   (native "
    "build)\n"
    "       pelmora-payload pack --format=lines <folder> <payload>\n"
    "       pelmora-payload identity <payload | installer | folder>\n"
    "       pelmora-payload extract <payload | installer> <empty folder>   (Windows build)\n";

#ifdef _WIN32
constexpr const char* noSignatureLibrary =
    "the Windows build has no signature library: the native build's pelmora-payload signs and "
    "checks the panel's signature";
#endif

// Where the signature sits in a signed folder, and so in the payload packed from it.
constexpr std::string_view signatureEntry = "META-INF/signatures.xml";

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
// What `verify` says of the panel's signature: who signed and until when (in words, or with
// `lines` as the signature's facts for scripts), or why the host would refuse it.
int report(const result<packageSignature>& signature, bool lines) {
  if (!signature.ok()) return refuse(errorf("面板签名无效：%w", signature.err()));
  writeText(stdout, lines ? signatureLines(signature.value())
                          : "panel signature: valid\n" + describeSignature(signature.value()));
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

// A `missing-entry` line for each required entry that `folder` lacks; nothing when the folder
// cannot be read, which the packer's refusal says.
std::string missingEntryLines(const fs::path& folder) {
  result<std::vector<payloadEntry>> entries = collectFolder(folder);
  if (!entries.ok()) return {};
  std::string lines;
  for (std::string_view required : payloadRequiredEntries) {
    bool found = false;
    for (const payloadEntry& entry : entries.value()) found = found || entry.name == required;
    if (!found) lines += toolLine("missing-entry", required);
  }
  return lines;
}

// With `lines`, a refusal is preceded by the required entries that the folder lacks, whatever
// the refusal named first.
int pack(const fs::path& folder, const fs::path& output, bool lines) {
  result<std::string> payload = packFolder(folder);
  if (!payload.ok()) {
    if (lines) writeText(stdout, missingEntryLines(folder));
    return refuse(payload.err());
  }
  if (error err = writeWholeFile(output, payload.value())) return refuse(err);
  return 0;
}

// Every entry of a container that passes the container's checks, with its size and digest;
// the entries that passed the extraction are printed even when a later one fails.
int list(const fs::path& input) {
  sha256Hasher hasher;
  result<std::vector<payloadEntry>> checked =
      checkedEntries(input, [&](const payloadEntry& entry) -> error {
        result<sha256Digest> digest = hasher.digest(entry.data);
        if (!digest.ok()) return digest.err();
        writeText(stdout, entry.name + " " + std::to_string(entry.data.size()) + " " +
                              digestHex(digest.value()) + "\n");
        return {};
      });
  if (!checked.ok()) return refuse(checked.err());
  return 0;
}

// `verify` of a payload or an installer: the container's checks, then the panel's signature
// over the files, which the host checks before it loads the panel (the Windows build can only
// see that there is one).
int check(const fs::path& input, const fs::path& timeStampRoots, bool lines) {
  result<std::vector<payloadEntry>> checked = checkedEntries(input);
  if (!checked.ok()) return refuse(checked.err());
  const std::vector<payloadEntry>& entries = checked.value();
  bool signedPanel = false;
  for (const payloadEntry& entry : entries)
    signedPanel = signedPanel || entry.name == signatureEntry;
  if (!signedPanel) return refuse(errorf("面板未签名：安装包中没有 %s", signatureEntry));
#ifdef _WIN32
  (void)timeStampRoots;
  (void)lines;
  writeText(stderr, std::string("panel signature: not checked: ") + noSignatureLibrary + "\n");
  return 0;
#else
  return report(verifyEntries(entries, timeStampRoots), lines);
#endif
}

// The bytes of one entry of a container that passes the container's checks, as they install.
int show(const fs::path& input, std::string_view name) {
  result<std::vector<payloadEntry>> checked = checkedEntries(input);
  if (!checked.ok()) return refuse(checked.err());
  for (const payloadEntry& entry : checked.value()) {
    if (entry.name != name) continue;
    writeText(stdout, entry.data);
    return 0;
  }
  return refuse(errorf(payloadMissingEntry, name));
}

int verifySignedFolder(const fs::path& folder, const fs::path& timeStampRoots, bool lines) {
#ifdef _WIN32
  (void)folder;
  (void)timeStampRoots;
  (void)lines;
  return unavailable("verify <folder>");
#else
  return report(verifyFolder(folder, timeStampRoots), lines);
#endif
}

// The panel's identity from its manifest, as lines.
int identity(const fs::path& input) {
  result<manifestFacts> facts = readIdentity(input);
  if (!facts.ok()) return refuse(facts.err());
  writeText(stdout, identityLines(facts.value()));
  return 0;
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
  bool timeStampMissing = false;
  if (error err = signFolder(line.operands[0], settings, &timeStampMissing)) {
    refuse(err);
    return timeStampMissing ? 3 : 1;
  }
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

int run(const std::vector<std::string>& given, const std::vector<fs::path>& givenPaths) {
  // --format=lines may stand anywhere after the command word, once; a second one is left for
  // the command to refuse.
  std::vector<std::string> args;
  std::vector<fs::path> paths;
  bool lines = false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (i >= 2 && given[i] == "--format=lines" && !lines) {
      lines = true;
      continue;
    }
    args.push_back(given[i]);
    paths.push_back(givenPaths[i]);
  }
  const std::string command = args.size() >= 2 ? args[1] : "";
  if (lines && command != "pack" && command != "verify") {
    writeText(stderr, usage);
    return 2;
  }
#ifdef _WIN32
  // Without the signature library there are no signature facts to give.
  if (lines && command == "verify") return unavailable("verify --format=lines");
#endif
  if (args.size() == 4 && command == "pack") return pack(paths[2], paths[3], lines);
  if (args.size() == 3 && command == "list") return list(paths[2]);
  if (args.size() == 4 && command == "show") return show(paths[2], args[3]);
  if (args.size() == 4 && command == "extract") return extract(paths[2], args[3]);
  if (args.size() == 3 && command == "identity") return identity(paths[2]);
  if (command == "sign") {
    std::optional<commandLine> line =
        parseCommand(args, paths, {"--pfx", "--password-file", "--timestamp", "--timestamp-roots"});
    if (line) return sign(*line, args, paths);
  }
  if (command == "verify") {
    std::optional<commandLine> line = parseCommand(args, paths, {"--timestamp-roots"});
    if (line && line->operands.size() == 1) {
      fs::path roots;
      if (std::optional<size_t> at = line->option("--timestamp-roots")) roots = paths[*at];
      std::error_code ec;
      if (fs::is_directory(line->operands[0], ec))
        return verifySignedFolder(line->operands[0], roots, lines);
      return check(line->operands[0], roots, lines);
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
