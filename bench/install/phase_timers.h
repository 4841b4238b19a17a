// Where the time of one install goes: named timers that add up the time and the number of calls
// of each kind of engine call, and a wrapper that routes every member of the engine's operation
// table through them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "fs/file_system.h"
#include "install/registry_operations.h"

namespace pel {

class phaseTimers {
 public:
  struct phase {
    std::string name;
    double seconds = 0;
    int calls = 0;
  };

  phaseTimers();

  // Runs `action` and adds its time to the phase `name`; gives what the action gave.
  template <class F>
  auto time(const std::string& name, F&& action) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    auto value = action();
    add(name, start);
    return value;
  }

  // In the order of first use.
  const std::vector<phase>& phases() const { return phases_; }

 private:
  void add(const std::string& name, LARGE_INTEGER start);

  std::vector<phase> phases_;
  double ticksPerSecond_ = 1;
};

// Makes every member of the tables a timed call of the member it was, under the member's name.
// `timers` must outlive the tables.
void timeOperations(fileSystemOperations& fs, registryOperations& registry, phaseTimers& timers);

}  // namespace pel
