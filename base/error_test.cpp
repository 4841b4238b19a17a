/*
 * Checks error values from the caller's side: none as success, formatting, wrapping, joining, and
 * the value-or-error result. Chains are built with the public functions and then read through
 * message, cause, members and the code searches. The death tests cover misuse that ends the
 * program.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(Error, NoneIsSuccessAndHasNoText) {
  error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.message(), "");
  EXPECT_EQ(none.systemCode(), 0u);
  EXPECT_FALSE(none.cause());
  EXPECT_TRUE(none.members().empty());
}

TEST(Error, FormatsTextNumbersAndWrappedMessages) {
  error cause = newError("磁盘已满");
  struct row {
    error made;
    std::string want;
  } rows[] = {
      {errorf("安装包缺少 %s", "js/panel.js"), "安装包缺少 js/panel.js"},
      {errorf("%s\\CSXS.%d", std::string("Software\\Adobe"), 11), "Software\\Adobe\\CSXS.11"},
      {errorf("安装扩展失败：%w", cause), "安装扩展失败：磁盘已满"},
      {errorf("%s：%w", "a", cause), "a：磁盘已满"},
      {errorf("100%% %d", -5), "100% -5"},
      {errorf("left %s"), "left %s"},
  };
  for (const row& r : rows) EXPECT_EQ(r.made.message(), r.want);
}

TEST(Error, WrapKeepsTheCauseAndItsSystemCode) {
  error disk = systemError(2);
  error step = errorf("备份已有扩展失败：%w", disk);
  // Two wraps deep: outer holds step, which holds disk with code 2. Both wraps carry code 0, so
  // the searches below must follow the causes.
  error outer = errorf("%s：%w", "x", step);
  EXPECT_EQ(outer.cause().cause().systemCode(), 2u);
  EXPECT_TRUE(isSystemError(outer, 2));
  EXPECT_TRUE(isNotFound(outer));
  EXPECT_FALSE(isSystemError(outer, 5));
  EXPECT_FALSE(isNotFound(errorf("plain %s", "text")));
  // A %s of an error's text is not a wrap.
  EXPECT_FALSE(isSystemError(errorf("%s", disk.message()), 2));
}

TEST(Error, SystemErrorHasTheSystemText) {
  error e = systemError(5);
  EXPECT_EQ(e.systemCode(), 5u);
  EXPECT_FALSE(e.message().empty());
  // Windows ends its texts with a line break, which systemMessage strips.
  EXPECT_NE(e.message().back(), '\n');
}

TEST(Error, JoinKeepsOrderDropsNoneAndFlattens) {
  error a = newError("A"), b = systemError(3), c = newError("C");
  EXPECT_FALSE(joinErrors({error(), error()}));
  error ab = joinErrors({a, error(), b});
  ASSERT_EQ(ab.members().size(), 2u);
  EXPECT_EQ(ab.message(), "A\n" + b.message());
  // ab is taken apart, so the result has the three members A, b and C rather than ab and C.
  error abc = joinErrors({ab, c});
  ASSERT_EQ(abc.members().size(), 3u);
  EXPECT_EQ(abc.members()[2].message(), "C");
  EXPECT_EQ(abc.message(), "A\n" + b.message() + "\nC");
  EXPECT_TRUE(isNotFound(abc));
  // The search has to pass through the wrap's cause and then its members to reach b.
  EXPECT_TRUE(isSystemError(errorf("undo：%w", abc), 3));
}

TEST(Error, ResultCarriesAValueOrAnError) {
  result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  result<int> bad = newError("nope");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.err().message(), "nope");
}

// Either misuse would otherwise pass for a success without a value, or read one that is not there.
TEST(ErrorDeathTest, MisusedResultEndsTheProgram) {
  // The threadsafe style starts the test binary again for the child instead of only forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)result<int>(error{}), "result<T> made from a none error");
  EXPECT_DEATH(
      {
        result<int> bad = newError("nope");
        (void)bad.value();
      },
      "value of a failed result<T> read");
  // On a const result, operator-> goes through the const overload of checked().
  EXPECT_DEATH(
      {
        const result<std::string> bad = newError("nope");
        (void)bad->size();
      },
      "value of a failed result<T> read");
}

}  // namespace
}  // namespace pel
