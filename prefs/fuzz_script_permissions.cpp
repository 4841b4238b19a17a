// libFuzzer target: the script-permission rewrite never changes more than the two entries, keeps
// the file's length, and is settled after one pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prefs/preference_text.h"
#include "prefs/script_permissions.h"

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG, and the fuzzer
// sees a failure as a crash.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Text with n line feeds gives n + 1 pieces, so "a\nb\n" becomes "a", "b" and "". Carriage returns
// stay in their lines. The views point into `text`, which must outlive them.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t lineFeed; (lineFeed = text.find('\n', start)) != std::string_view::npos;) {
    lines.push_back(text.substr(start, lineFeed - start));
    start = lineFeed + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const pel::preferenceInspection first = pel::inspectPreferences(input);
  check(first.network <= 2);
  if (!first.updated) return 0;
  const std::string& updated = *first.updated;
  // A rewritten text is offered only together with a nonzero state.
  check(first.network != 0);
  check(updated.size() == size);

  const pel::decodedPreferences before = pel::preferenceText(input);
  const pel::decodedPreferences after = pel::preferenceText(updated);
  check(before.ok && after.ok);
  const std::vector<std::string_view> oldLines = linesOf(before.text);
  const std::vector<std::string_view> newLines = linesOf(after.text);
  // Must come before the loop, which uses one index for both lists.
  check(oldLines.size() == newLines.size());
  int changed = 0;
  for (size_t i = 0; i < oldLines.size(); ++i) {
    if (oldLines[i] == newLines[i]) continue;
    check(oldLines[i].size() == newLines[i].size());
    ++changed;
  }
  check(changed <= 2);

  const pel::preferenceInspection second = pel::inspectPreferences(updated);
  // Rewriting the result must offer the same bytes again, and the state must now be 2, whatever
  // the first pass reported.
  check(second.updated.has_value() && *second.updated == updated);
  check(second.network == 2);
  return 0;
}
