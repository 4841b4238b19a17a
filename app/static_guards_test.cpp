// The installer's guards of function-local statics (static_guards.cpp), which this program links
// instead of libstdc++'s.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/handles.h"

extern "C" {
int __cxa_guard_acquire(int64_t* guard);
void __cxa_guard_release(int64_t* guard);
void __cxa_guard_abort(int64_t* guard);
}

namespace {

std::atomic<int> initialisations{0};
std::atomic<int> started{0};

// Slow to initialise, so that the other threads arrive while it is in progress.
int slowValue() {
  ++initialisations;
  Sleep(200);
  return 42;
}

int sharedValue() {
  static int value = slowValue();
  return value;
}

DWORD WINAPI useShared(void* seen) {
  ++started;
  while (started < 8) Sleep(0);
  static_cast<std::atomic<int>*>(seen)->fetch_add(sharedValue() == 42 ? 1 : 0);
  return 0;
}

TEST(StaticGuards, InitialiseOnceWhileOtherThreadsWait) {
  std::atomic<int> seen{0};
  std::vector<pel::uniqueKernelHandle> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back(CreateThread(nullptr, 0, useShared, &seen, 0, nullptr));
  for (auto& thread : threads) {
    ASSERT_TRUE(thread.get() != nullptr);
    EXPECT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
  }
  EXPECT_EQ(initialisations, 1);
  EXPECT_EQ(seen, 8);
}

// What the compiler emits around an initialisation that is abandoned (an exception through it):
// the next first use initialises again, and a released guard is done for good.
TEST(StaticGuards, AnAbortedInitialisationIsTriedAgain) {
  int64_t guard = 0;
  ASSERT_EQ(__cxa_guard_acquire(&guard), 1);
  __cxa_guard_abort(&guard);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&guard)[0], 0);
  ASSERT_EQ(__cxa_guard_acquire(&guard), 1);
  __cxa_guard_release(&guard);
  EXPECT_NE(reinterpret_cast<unsigned char*>(&guard)[0], 0);
  EXPECT_EQ(__cxa_guard_acquire(&guard), 0);
}

}  // namespace
