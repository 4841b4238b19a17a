#include "base/scope_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"

namespace pel {
namespace {

// The idiom of a transaction: guards run in reverse order, after the result is set, and the
// last one to run may replace it.
error transaction(bool failStep, std::string& trace) {
  error err;
  {
    scopeGuard first{[&] { trace += "1"; }};
    scopeGuard undo{[&] {
      trace += "U";
      if (err) err = joinErrors({err, newError("undo failed")});
    }};
    scopeGuard third{[&] { trace += "3"; }};
    if (failStep) {
      err = newError("step failed");
    }
  }
  return err;
}

TEST(ScopeGuard, RunsInReverseOrderAfterTheResultAndMayChangeIt) {
  std::string trace;
  error ok = transaction(false, trace);
  EXPECT_FALSE(ok);
  EXPECT_EQ(trace, "3U1");

  trace.clear();
  error failed = transaction(true, trace);
  EXPECT_EQ(trace, "3U1");
  EXPECT_EQ(failed.message(), "step failed\nundo failed");
}

TEST(ScopeGuard, RunsOnEarlyReturnAndNotAfterRelease) {
  int runs = 0;
  auto early = [&](bool leave) {
    scopeGuard g{[&] { ++runs; }};
    if (leave) return 1;
    g.release();
    return 2;
  };
  EXPECT_EQ(early(true), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(early(false), 2);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace pel
