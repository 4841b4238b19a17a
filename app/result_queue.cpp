#include "app/result_queue.h"

#include <utility>

namespace pel {

namespace {

// Holds the lock exclusively for its lifetime.
class exclusive {
 public:
  explicit exclusive(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~exclusive() { ReleaseSRWLockExclusive(&lock_); }
  exclusive(const exclusive&) = delete;
  exclusive& operator=(const exclusive&) = delete;

 private:
  SRWLOCK& lock_;
};

}  // namespace

void resultQueue::put(installResult r) {
  {
    exclusive held(lock_);
    while (slot_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    slot_ = std::move(r);
  }
  WakeAllConditionVariable(&changed_);
}

installResult resultQueue::take() {
  std::optional<installResult> r;
  {
    exclusive held(lock_);
    while (!slot_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    r = std::move(slot_);
    slot_.reset();
  }
  WakeAllConditionVariable(&changed_);
  return std::move(*r);
}

bool resultQueue::waitUntilFilled(std::chrono::milliseconds limit) {
  // Wake-ups may be spurious, and come for a take as well: wait out what is left of the limit.
  ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count() > 0 ? limit.count() : 0);
  exclusive held(lock_);
  while (!slot_) {
    ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    SleepConditionVariableSRW(&changed_, &lock_, static_cast<DWORD>(end - now), 0);
  }
  return true;
}

std::optional<installResult> resultQueue::tryTake() {
  std::optional<installResult> r;
  {
    exclusive held(lock_);
    if (!slot_) return std::nullopt;
    r = std::move(slot_);
    slot_.reset();
  }
  WakeAllConditionVariable(&changed_);
  return r;
}

}  // namespace pel
