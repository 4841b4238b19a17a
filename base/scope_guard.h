// A scope guard runs its action when the scope that made it is left, by any way out. Guards
// of one scope run in reverse order of their creation. `release()` disarms a guard: it is the
// commit switch of a transaction.
//
// To let guards see and change a function's result, keep the result in a variable declared
// before the guards and leave the guards' scope before returning it:
//
//   error run() {
//     error err;
//     {
//       scopeGuard undo{[&] { if (err) err = joinErrors({err, rollBack()}); }};
//       err = step();
//     }  // guards run here, after err is set
//     return err;
//   }
#pragma once

#include <utility>

namespace pel {

template <class F>
class [[nodiscard]] scopeGuard {
 public:
  explicit scopeGuard(F action) : action_(std::move(action)) {}
  ~scopeGuard() {
    if (armed_) action_();
  }
  scopeGuard(const scopeGuard&) = delete;
  scopeGuard& operator=(const scopeGuard&) = delete;

  void release() noexcept { armed_ = false; }

 private:
  F action_;
  bool armed_ = true;
};

}  // namespace pel
