// pelmora-payload: packs the extension folder into the installer's payload at build time, and
// lists, verifies or (Windows build) extracts a payload with the installer's own code. `verify`
// passes only what installs on Windows: the extraction's checks into memory, with names that
// behave as Windows file names, and then the packer's rules.
//
// Exit status: 0 success, 1 refused (the reason on standard error, in UTF-8, as the installer
// would word it), 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "payload/payload_digest.h"
#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/payload_reader.h"
#include "payload/payload_writer.h"
#include "tools/payload/pack_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "base/utf.h"
#include "install/payload_extract.h"
#endif

namespace pel {

namespace {

namespace fs = std::filesystem;

constexpr const char* usage =
    "usage: pelmora-payload pack <folder> <payload>\n"
    "       pelmora-payload list <payload>\n"
    "       pelmora-payload verify <payload>\n"
    "       pelmora-payload extract <payload> <empty folder>   (Windows build)\n";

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

// Runs every check of an extraction into memory, where names behave as on Windows, and then the
// packer's own rules on the entries read: what passes installs. `list` also prints the entries
// that passed the extraction.
int check(const fs::path& input, bool list) {
  result<std::string> payload = readWholeFile(input);
  if (!payload.ok()) return refuse(payload.err());
  memorySink sink(memoryTarget);
  error err = readPayload(payload.value(), memoryTarget, sink);
  std::vector<payloadEntry> entries;
  sha256Hasher hasher;
  for (const std::string& path : sink.written()) {
    const std::string& data = sink.nodes().at(path).data;
    entries.push_back({entryNameOf(path), data, std::nullopt});
    if (!list) continue;
    result<sha256Digest> digest = hasher.digest(data);
    if (!digest.ok()) return refuse(digest.err());
    writeText(stdout, entries.back().name + " " + std::to_string(data.size()) + " " +
                          digestHex(digest.value()) + "\n");
  }
  if (err) return refuse(named(err, sink));
  if (error rules = checkPackedEntries(entries)) return refuse(rules);
  return 0;
}

int extract(const fs::path& input, const std::string& target) {
#ifdef _WIN32
  result<std::string> payload = readWholeFile(input);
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
  if (args.size() == 3 && args[1] == "verify") return check(paths[2], false);
  if (args.size() == 4 && args[1] == "extract") return extract(paths[2], args[3]);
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
