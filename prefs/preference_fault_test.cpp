// Fault injection over the preference step: every file-system call of configurePreferences and of
// the post-check scriptPermissionStillDisabled fails once in turn, and every replacement also ends
// in each of ReplaceFileW's failures that move files (with the move that would repair it failing
// too). After each run every preference file must hold its old or its new contents and never be
// missing, a changed file must have a byte-identical backup of its old contents, no temporary
// file may be left, and the post-check must answer for the files as they are.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/utf.h"
#include "prefs/preference_files.h"
#include "prefs/test/preference_test_support.h"
#include "testing/files.h"
#include "testing/observed_operations.h"
#include "testing/replace_failures.h"
#include "testing/temporary_folder.h"

namespace pel {
namespace {

using test::operationCall;

using test::preferences;
using test::utf16;

struct preferenceFile {
  std::string version, name, before, after;
};

// Several version folders, each encoding; one file already as wanted.
const std::vector<preferenceFile>& profileFiles() {
  static const std::vector<preferenceFile> files = {
      {"23.0", "Prefs.txt", preferences("0", "1", "\n"), preferences("1", "0", "\n")},
      {"24.0", "Other.txt", utf16(preferences("\"0\"", "", "\n"), true),
       utf16(preferences("\"1\"", "", "\n"), true)},
      {"24.0", "Prefs.txt", utf16(preferences("00", "01", "\r\n"), false),
       utf16(preferences("01", "00", "\r\n"), false)},
      {"24.0.1", "Prefs.txt", "\xEF\xBB\xBF" + preferences("1", "0", "\r\n"),
       "\xEF\xBB\xBF" + preferences("1", "0", "\r\n")},
  };
  return files;
}

struct run {
  std::string problems;  // empty when every invariant held
  std::vector<operationCall> calls;
};

// One preference step and post-check on a fresh profile, every call passing through `hook`;
// `replace` stands in for ReplaceFileW when given.
run runPreferenceStep(const test::operationHook& hook,
                      const std::function<error(const std::string&, const std::string&)>& replace) {
  test::temporaryFolder temp("pelmora-prefs-fault-");
  const std::string root = joinPath(temp.path(), "After Effects");
  const std::string backup = joinPath(temp.path(), "backups", "v5-test");
  for (const preferenceFile& f : profileFiles())
    test::writeFile(joinPath(root, f.version, f.name), f.before);

  run result;
  fileSystemOperations base = realFileSystem();
  if (replace) base.replace = replace;
  const fileSystemOperations fs =
      test::observedFileSystem(base, [&](const operationCall& call) -> std::optional<uint32_t> {
        result.calls.push_back(call);
        return hook(call);
      });
  configurePreferences(
      root, backup, [] { return true; }, fs);
  const bool warning = scriptPermissionStillDisabled(root, fs);

  bool anyOff = false;
  for (const preferenceFile& f : profileFiles()) {
    const std::string where = f.version + "\\" + f.name;
    const std::optional<std::string> now = test::readFile(joinPath(root, f.version, f.name));
    if (!now) {
      result.problems += where + " is missing\n";
      continue;
    }
    if (*now != f.before && *now != f.after)
      result.problems += where + " holds neither its old nor its new contents\n";
    if (*now == f.before && f.before != f.after) anyOff = true;
    const std::optional<std::string> copy =
        test::readFile(joinPath(backup, "AEpreferences", f.version, f.name));
    if (*now != f.before && copy != f.before)
      result.problems += where + " changed without a byte-identical backup\n";
    for (const std::string& name : test::listNames(joinPath(root, f.version)))
      if (name.starts_with(".pelmora-settings-"))
        result.problems += "temporary file left: " + f.version + "\\" + name + "\n";
  }
  if (warning != anyOff)
    result.problems += std::string("the post-check answered ") + (warning ? "true" : "false") +
                       " for the files as they are\n";
  return result;
}

TEST(PreferenceFaults, NothingIsLostWhereverTheStepFails) {
  const run clean = runPreferenceStep([](const operationCall&) { return std::nullopt; }, {});
  ASSERT_EQ(clean.problems, "");
  const size_t points = clean.calls.size();
  int tried = 0, held = 0;
  auto check = [&](const std::string& what, const run& r) {
    ++tried;
    EXPECT_EQ(r.problems, "") << what;
    if (r.problems.empty()) ++held;
  };

  // Every call fails once, in turn.
  for (size_t n = 1; n <= points; ++n) {
    size_t call = 0;
    std::string failed;
    const run r = runPreferenceStep(
        [&](const operationCall& c) -> std::optional<uint32_t> {
          if (++call != n) return std::nullopt;
          failed = c.name + " " + c.path;
          return ERROR_ACCESS_DENIED;
        },
        {});
    check("fault point " + std::to_string(n) + ": " + failed, r);
  }

  // Each replacement ends in each of ReplaceFileW's failures that move files, as they leave the
  // disk on Windows; then also with the repairing move refused (a scanner holding the file).
  size_t replacements = 0;
  for (const operationCall& c : clean.calls) replacements += c.name == "replace";
  ASSERT_EQ(replacements, 3u);
  for (size_t which = 1; which <= replacements; ++which) {
    for (uint32_t code : {ERROR_UNABLE_TO_REMOVE_REPLACED, ERROR_UNABLE_TO_MOVE_REPLACEMENT,
                          ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}) {
      for (bool moveFails : {false, true}) {
        size_t seen = 0;
        bool failing = false;
        const run r = runPreferenceStep(
            [&](const operationCall& c) -> std::optional<uint32_t> {
              if (c.name == "rename" && failing && moveFails) return ERROR_SHARING_VIOLATION;
              return std::nullopt;
            },
            [&](const std::string& replaced, const std::string& replacement) {
              if (++seen != which) return realFileSystem().replace(replaced, replacement);
              failing = true;
              return test::failedReplacement(code, replaced, replacement);
            });
        check("replacement " + std::to_string(which) + " failing with " + std::to_string(code) +
                  (moveFails ? ", the repair refused" : ""),
              r);
      }
    }
  }
  std::printf(
      "preference fault injection: %zu calls in a clean run, %d fault points tried, %d held\n",
      points, tried, held);
  RecordProperty("tried", tried);
  RecordProperty("held", held);
  EXPECT_EQ(held, tried);
}

}  // namespace
}  // namespace pel
