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
  member = [inner = std::move(member), name, &timers](A... args) -> R {
    return timers.time(name, [&] { return inner(args...); });
  };
}

}  // namespace

void timeOperations(systemOperations& ops, phaseTimers& timers) {
  timed(ops.statNoFollow, "statNoFollow", timers);
  timed(ops.createFolderTree, "createFolderTree", timers);
  timed(ops.createUniqueFolder, "createUniqueFolder", timers);
  timed(ops.rename, "rename", timers);
  timed(ops.removeTree, "removeTree", timers);
  timed(ops.removeEmptyFolder, "removeEmptyFolder", timers);
  timed(ops.verifyPlainPath, "verifyPlainPath", timers);
  timed(ops.extractPayload, "extractPayload", timers);
  timed(ops.regCreateKeyEx, "regCreateKeyEx", timers);
  timed(ops.regQueryValueEx, "regQueryValueEx", timers);
  timed(ops.regSetValueEx, "regSetValueEx", timers);
  timed(ops.regOpenKeyEx, "regOpenKeyEx", timers);
  timed(ops.regDeleteValue, "regDeleteValue", timers);
  timed(ops.regDeleteKey, "regDeleteKey", timers);
  timed(ops.regCloseKey, "regCloseKey", timers);
}

}  // namespace pel
