// The embedded panel's certificate against the user's clock: the host refuses a panel whose
// certificate has expired (unless its signature carries a time stamp) or is not valid yet, and
// says nothing; the panel's menu item then does nothing. The installer refuses it instead, before
// it changes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"

namespace pel {

// What the build found in the signature of the panel that it embedded.
struct panelCertificate {
  std::int64_t notBefore = 0;  // seconds since 1970-01-01 UTC
  std::int64_t notAfter = 0;
  bool timeStamped = false;  // a time stamp that verified when the build checked it
};

// The clock an install reads.
struct clockOperations {
  std::function<std::int64_t()> now;  // seconds since 1970-01-01 UTC
  // The calendar day of a time in the user's time zone, "yyyy-mm-dd".
  std::function<std::string(std::int64_t)> localDate;
};

// The system clock and the user's time zone.
clockOperations realClock();

// The certificate facts compiled into the running program beside its payload (RCDATA
// PEL_RESOURCE_PANEL_CERTIFICATE); nothing when the program has none or they cannot be read.
std::optional<panelCertificate> compiledPanelCertificate();

// None when the host loads the panel at `clock.now()`: the certificate is valid then, or it has
// expired and the signature carries a time stamp. Otherwise the message the user sees, with the
// day of expiry or of the start of validity in the user's time zone.
error checkPanelCertificate(const panelCertificate& certificate, const clockOperations& clock);

}  // namespace pel
