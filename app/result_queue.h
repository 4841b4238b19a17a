// The hand-over of one install's outcome from the worker to the window thread: a queue that
// holds at most one result.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "install/install_types.h"

namespace pel {

class resultQueue {
 public:
  // Waits while the queue is full.
  void put(installResult r);
  // Waits while the queue is empty. Never called on the window thread.
  installResult take();
  // The result when one is there, nothing otherwise; never waits.
  std::optional<installResult> tryTake();
  // Waits at most `limit` for a result to be there, and leaves it there; true when one is.
  bool waitUntilFilled(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<installResult> slot_;
};

}  // namespace pel
