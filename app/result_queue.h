// The hand-over of one install's outcome from the worker to the window thread: a queue that
// holds at most one result.
//
// A slim reader/writer lock and a condition variable of the system's own, not std::mutex and
// std::condition_variable: with the toolchain's POSIX thread model those bring in the
// winpthread library, a tenth of the installer's code, for this one queue.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

#include "install/install_types.h"

namespace pel {

class resultQueue {
 public:
  resultQueue() = default;
  resultQueue(const resultQueue&) = delete;
  resultQueue& operator=(const resultQueue&) = delete;

  // Waits while the queue is full.
  void put(installResult r);
  // Waits while the queue is empty. Never called on the window thread.
  installResult take();
  // The result when one is there, nothing otherwise; never waits.
  std::optional<installResult> tryTake();
  // Waits at most `limit` for a result to be there, and leaves it there; true when one is.
  bool waitUntilFilled(std::chrono::milliseconds limit);

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  std::optional<installResult> slot_;
};

}  // namespace pel
