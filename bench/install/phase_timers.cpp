/*
 * Replaces the listed std::function members of the two operation tables with closures that run the
 * old function through phaseTimers::time. That method reads the counter, runs the call and passes
 * the start to add, which books the elapsed seconds and one call under the name. The closures
 * share one phaseTimers by reference, without locking.
 */
#include "bench/install/phase_timers.h"

#include <functional>
#include <utility>

namespace pel {

phaseTimers::phaseTimers() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  ticksPerSecond_ = double(frequency.QuadPart);
}

void phaseTimers::add(const std::string& name, LARGE_INTEGER start) {
  LARGE_INTEGER end;
  // Read before the search below, so that the lookup is not charged to this phase; 25,000 ticks at
  // 10,000,000 per second add 0.0025 s.
  QueryPerformanceCounter(&end);
  double seconds = double(end.QuadPart - start.QuadPart) / ticksPerSecond_;
  for (phase& p : phases_) {
    if (p.name == name) {
      p.seconds += seconds;
      ++p.calls;
      return;
    }
  }
  phases_.push_back({name, seconds, 1});
}

namespace {

template <class R, class... A>
void timed(std::function<R(A...)>& member, const char* name, phaseTimers& timers) {
  // The old function moves into the closure before the assignment, so the wrapper calls it and not
  // itself. Wrapping a table twice would count each call twice.
  member = [inner = std::move(member), name, &timers](A... args) -> R {
    // time() keeps the result in a variable, so R cannot be void.
    return timers.time(name, [&] { return inner(args...); });
  };
}

}  // namespace

void timeOperations(fileSystemOperations& fs, registryOperations& registry, phaseTimers& timers) {
  timed(fs.statNoFollow, "statNoFollow", timers);
  timed(fs.attributes, "attributes", timers);
  timed(fs.statFollow, "statFollow", timers);
  timed(fs.list, "list", timers);
  timed(fs.createFolderTree, "createFolderTree", timers);
  timed(fs.createUniqueFolder, "createUniqueFolder", timers);
  timed(fs.removeEmptyFolder, "removeEmptyFolder", timers);
  timed(fs.removeTree, "removeTree", timers);
  timed(fs.readFile, "readFile", timers);
  timed(fs.writeNewFile, "writeNewFile", timers);
  timed(fs.writeFile, "writeFile", timers);
  timed(fs.createUniqueFile, "createUniqueFile", timers);
  timed(fs.removeFile, "removeFile", timers);
  timed(fs.rename, "rename", timers);
  timed(fs.replace, "replace", timers);
  timed(registry.createKey, "createKey", timers);
  timed(registry.queryValue, "queryValue", timers);
  timed(registry.setValue, "setValue", timers);
  timed(registry.openKey, "openKey", timers);
  timed(registry.deleteValue, "deleteValue", timers);
  timed(registry.deleteKey, "deleteKey", timers);
  timed(registry.closeKey, "closeKey", timers);
}

}  // namespace pel
