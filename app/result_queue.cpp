#include "app/result_queue.h"

#include <utility>

namespace pel {

void resultQueue::put(installResult r) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !slot_.has_value(); });
  slot_ = std::move(r);
  changed_.notify_all();
}

installResult resultQueue::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return slot_.has_value(); });
  installResult r = std::move(*slot_);
  slot_.reset();
  changed_.notify_all();
  return r;
}

bool resultQueue::waitUntilFilled(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return slot_.has_value(); });
}

std::optional<installResult> resultQueue::tryTake() {
  std::lock_guard lock(mutex_);
  if (!slot_) return std::nullopt;
  std::optional<installResult> r = std::move(slot_);
  slot_.reset();
  changed_.notify_all();
  return r;
}

}  // namespace pel
