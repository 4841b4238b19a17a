// Times the preference step on the worst preference files that the size bound lets in
// (20,000,000 bytes each), and writes such files for a whole-process run of install_bench:
//
//   prefs_bench <case> <work folder> [runs]     times one case, in a folder of its own below
//                                               <work folder> that it removes afterwards
//   prefs_bench write <case> <file>             writes the case's file
//
// Cases: "linefeeds" (nothing but line feeds), "utf16-crlf" (UTF-16 LE, lines of one letter and
// CR LF), "one-line" (one line without a line feed), "rewrite" (the main section with scripts
// switched off, then line feeds up to the size: the file that is backed up and replaced).
//
// A case run prints the median of `runs` (default 5) for inspectPreferences alone on the bytes
// in memory, for configurePreferences on a profile that holds the file as its only preference
// file (the install's preference step; the file is written again before each run, outside the
// timing) and for scriptPermissionStillDisabled (the post-check), then the process's peak
// working set. The whole installer's peak comes from install_bench; see bench/prefs/run.sh.
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/utf.h"
#include "prefs/preference_files.h"
#include "prefs/script_permissions.h"
#include "testing/files.h"

namespace pel {
namespace {

constexpr size_t fileSize = 20'000'000;

// The case's file contents, exactly fileSize bytes; empty for an unknown case.
std::string caseBytes(std::string_view name) {
  if (name == "linefeeds") return std::string(fileSize, '\n');
  if (name == "one-line") return std::string(fileSize, 'a');
  if (name == "utf16-crlf") {
    std::string data = "\xFF\xFE";
    data.reserve(fileSize);
    constexpr std::string_view line("x\0\r\0\n\0", 6);
    while (data.size() + line.size() <= fileSize) data += line;
    while (data.size() < fileSize) data += std::string_view("x\0", 2);
    return data;
  }
  if (name == "rewrite") {
    std::string data =
        "[\"Main Pref Section v2\"]\n"
        "\"Pref_SCRIPTING_FILE_NETWORK_SECURITY\" = 0\n"
        "\"Pref_WARN_WHEN_RUNNING_SCRIPTS\" = 1\n";
    data.resize(fileSize, '\n');
    return data;
  }
  return {};
}

double now() {
  static const double ticksPerSecond = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / ticksPerSecond;
}

// Median milliseconds of `runs` calls of `action`, with `prepare` before each call, untimed.
double medianMs(int runs, const std::function<void()>& prepare,
                const std::function<void()>& action) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    double start = now();
    action();
    ms.push_back((now() - start) * 1e3);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

int runCase(const std::string& name, const std::string& work, int runs) {
  std::string data = caseBytes(name);
  if (data.empty()) {
    std::fprintf(stderr, "unknown case %s\n", name.c_str());
    return 2;
  }
  std::string root = joinPath(work, "prefs-bench-" + std::to_string(GetCurrentProcessId()));
  std::string versionFolder = joinPath(root, "profile", "24.0");
  std::string file = joinPath(versionFolder, "Prefs.txt");
  std::string backups = joinPath(root, "backups");
  test::makeFolder(versionFolder);

  uint8_t network = 0;
  double inspect = medianMs(
      runs, [] {}, [&] { network = inspectPreferences(data).network; });
  const auto restore = [&] {
    test::removeTree(backups);
    test::writeFile(file, data);
  };
  const std::string profile = joinPath(root, "profile");
  double configure =
      medianMs(runs, restore, [&] { configurePreferences(profile, backups, [] { return true; }); });
  bool stillOff = true;
  double postCheck = medianMs(
      runs, [] {}, [&] { stillOff = scriptPermissionStillDisabled(profile); });
  test::removeTree(root);

  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  std::printf(
      "%-10s %zu B  runs %d  inspectPreferences %8.1f ms (network %d)  configurePreferences "
      "%8.1f ms  scriptPermissionStillDisabled %8.1f ms (%s)  peak working set %6.1f MB\n",
      name.c_str(), data.size(), runs, inspect, network, configure, postCheck,
      stillOff ? "off" : "not off", double(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
  return 0;
}

}  // namespace
}  // namespace pel

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(pel::narrow(argv[i]));
  if (args.size() == 3 && args[0] == "write") {
    std::string data = pel::caseBytes(args[1]);
    if (data.empty()) {
      std::fprintf(stderr, "unknown case %s\n", args[1].c_str());
      return 1;
    }
    pel::test::writeFile(args[2], data);
    return 0;
  }
  if (args.size() == 2 || args.size() == 3) {
    int runs = args.size() == 3 ? std::max(1, std::atoi(args[2].c_str())) : 5;
    return pel::runCase(args[0], args[1], runs);
  }
  std::fprintf(stderr,
               "usage: prefs_bench <case> <work folder> [runs]\n"
               "       prefs_bench write <case> <file>\n"
               "cases: linefeeds utf16-crlf one-line rewrite\n");
  return 2;
}
