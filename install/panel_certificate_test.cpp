// The embedded panel's certificate against the user's clock: what the installer says for each
// state of the clock, with the day in the user's time zone.
#include "install/panel_certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pel {
namespace {

constexpr std::int64_t day = 24 * 60 * 60;
// 2026-03-01 20:00:00 UTC and 2027-03-01 20:00:00 UTC: late enough in the UTC day that a user
// east of Greenwich is already on the next one.
constexpr std::int64_t start = 1772395200;
constexpr std::int64_t end = 1803931200;

// The calendar day of a UTC time, "yyyy-mm-dd" (days-from-civil inverted; 1970-based).
std::string utcDay(std::int64_t seconds) {
  std::int64_t z = seconds / day + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t d = dayOfYear - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yearOfEra + era * 400 + (m <= 2 ? 1 : 0);
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return text;
}

// A clock standing at `now` for a user in China (UTC+8, no daylight saving).
clockOperations clockAt(std::int64_t now) {
  return {.now = [now] { return now; },
          .localDate = [](std::int64_t seconds) { return utcDay(seconds + 8 * 60 * 60); }};
}

TEST(panelCertificateTest, theClockTable) {
  const std::string expired =
      "面板签名证书已于 2027-03-02 过期，AE 将无法加载此面板，请下载新版安装程序";
  const std::string notYetValid = "面板签名证书尚未生效（2026-03-02 起），请检查电脑的日期和时间";
  struct row {
    const char* name;
    std::int64_t now;
    bool timeStamped;
    std::string message;  // empty: the install goes on
  };
  const row rows[] = {
      {"valid", start + 100 * day, false, ""},
      {"valid, on its first second", start, false, ""},
      {"expiring tomorrow", end - day, false, ""},
      {"valid to its last second", end, false, ""},
      {"expired without a time stamp", end + 1, false, expired},
      {"expired a year ago without a time stamp", end + 365 * day, false, expired},
      {"expired with a time stamp", end + 365 * day, true, ""},
      {"not yet valid", start - 1, false, notYetValid},
      {"not yet valid, time stamped (the clock is wrong either way)", start - 2 * day, true,
       notYetValid},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const error err = checkPanelCertificate({start, end, r.timeStamped}, clockAt(r.now));
    EXPECT_EQ(err ? err.message() : std::string(), r.message);
  }
}

TEST(panelCertificateTest, theSystemClockReadsUnixTimeAndGivesACalendarDay) {
  const clockOperations clock = realClock();
  const std::int64_t now = clock.now();
  EXPECT_LE(std::abs(now - static_cast<std::int64_t>(std::time(nullptr))), 60);
  // Noon UTC is the same day, the day before or the day after anywhere on earth.
  const std::int64_t noon = end - 8 * 60 * 60;
  const std::string local = clock.localDate(noon);
  EXPECT_TRUE(local == utcDay(noon) || local == utcDay(noon - day) || local == utcDay(noon + day))
      << local;
}

TEST(panelCertificateTest, theBuildCompiledInTheEmbeddedPanelsCertificate) {
  const std::optional<panelCertificate> panel = compiledPanelCertificate();
  ASSERT_TRUE(panel.has_value());
  // The build's own certificate starts a day before the build, and every certificate the build
  // accepts is valid at the build.
  EXPECT_LT(panel->notBefore, panel->notAfter);
  EXPECT_LE(panel->notBefore, realClock().now());
}

}  // namespace
}  // namespace pel
