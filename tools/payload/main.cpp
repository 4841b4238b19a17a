// pelmora-payload: packs the extension folder into the installer's payload at build time, and
// lists, verifies or (Windows build) extracts a payload exactly as the installer would.
//
// Exit status: 0 success, 1 refused (the reason on standard error, in UTF-8, as the installer
// would word it), 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "base/paths.h"
#include "install/payload_digest.h"
#include "install/payload_memory_sink.h"
#include "install/payload_reader.h"
#include "tools/payload/pack_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "base/utf.h"
#include "install/payload.h"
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

// Runs every check of an extraction into memory; `list` also prints the entries that passed.
int check(const fs::path& input, bool list) {
  result<std::string> payload = readWholeFile(input);
  if (!payload.ok()) return refuse(payload.err());
  memorySink sink(memoryTarget);
  error err = readPayload(payload.value(), memoryTarget, sink);
  if (list) {
    sha256Hasher hasher;
    std::string prefix = std::string(memoryTarget) + "\\";
    for (const std::string& path : sink.written()) {
      std::string name = path.substr(prefix.size());
      for (char& c : name)
        if (c == '\\') c = '/';
      const std::string& data = sink.nodes().at(path).data;
      result<sha256Digest> digest = hasher.digest(data);
      if (!digest.ok()) return refuse(digest.err());
      writeText(stdout,
                name + " " + std::to_string(data.size()) + " " + digestHex(digest.value()) + "\n");
    }
  }
  if (err) return refuse(err);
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
