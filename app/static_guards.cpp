// Linked into pelmora-setup.exe only (and its own test).
//
// The guards of function-local statics that the compiler calls on first use. libstdc++'s own
// (guard.o) is built, with the toolchain's POSIX thread model, on winpthread's once, mutex and
// condition variable, and so brings in the whole library: about a tenth of the installer's code.
// These definitions, linked before libstdc++, keep it out: one slim lock and one condition
// variable of the system's own serve every guard, which is plenty for the few statics that are
// ever initialised, each once.
//
// The guard is the Itanium C++ ABI's 64-bit word: the compiler reads its first byte (with
// acquire order) and calls __cxa_guard_acquire only while that is 0. The second byte marks an
// initialisation in progress on some thread; a thread that finds it waits for the release or
// the abort.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE guardChanged = CONDITION_VARIABLE_INIT;

unsigned char* bytesOf(int64_t* guard) {
  return reinterpret_cast<unsigned char*>(guard);
}

}  // namespace

extern "C" {

// 1: the caller initialises the static and then calls release (or abort); 0: it is done.
int __cxa_guard_acquire(int64_t* guard) {
  unsigned char* bytes = bytesOf(guard);
  AcquireSRWLockExclusive(&guardLock);
  for (;;) {
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) {
      ReleaseSRWLockExclusive(&guardLock);
      return 0;
    }
    if (bytes[1] == 0) {
      bytes[1] = 1;
      ReleaseSRWLockExclusive(&guardLock);
      return 1;
    }
    SleepConditionVariableSRW(&guardChanged, &guardLock, INFINITE, 0);
  }
}

void __cxa_guard_release(int64_t* guard) {
  unsigned char* bytes = bytesOf(guard);
  AcquireSRWLockExclusive(&guardLock);
  bytes[1] = 0;
  __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&guardLock);
  WakeAllConditionVariable(&guardChanged);
}

// The initialisation did not finish: the next first use tries again.
void __cxa_guard_abort(int64_t* guard) {
  AcquireSRWLockExclusive(&guardLock);
  bytesOf(guard)[1] = 0;
  ReleaseSRWLockExclusive(&guardLock);
  WakeAllConditionVariable(&guardChanged);
}

}  // extern "C"
