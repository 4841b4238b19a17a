// What the host's panel platform last logged about the panel: the platform writes one log per
// host, CEP<n>-AEFT.log, into the user's temporary folder, at level Error by default. Two errors
// mean that the host will not show the panel and that installing again repairs it: a signature
// it refused and a manifest it could not read. Logs are anyone's bytes, of any length, possibly
// being written: only their last logTailBytes are read, line by line, and a line that is not
// exactly such an error is passed over.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_environment.h"
#include "install/install_types.h"

namespace pel {

inline constexpr size_t logTailBytes = size_t{1} << 20;

using localToUtcFunction = std::function<std::optional<uint64_t>(const SYSTEMTIME& local)>;

struct loggedComplaint {
  hostComplaint kind = hostComplaint::none;
  uint64_t time = 0;  // FILETIME (UTC)
};

// The last complaint in `tail` (a log's end as fs.readTail gives it for logTailBytes: one byte
// more means that it starts inside a line, which is skipped) about one of `extensionIds`, stamped
// after `since`. Stamps are local times without a zone, converted by `localToUtc`; a stamp that
// cannot be read or converted passes the line over.
loggedComplaint complaintInLog(std::string_view tail, const std::vector<std::string>& extensionIds,
                               uint64_t since, const localToUtcFunction& localToUtc);

// The latest such complaint in the host logs CEP5-AEFT.log to CEP16-AEFT.log of
// %LOCALAPPDATA%\Temp and, where it is another folder, %TEMP%.
loggedComplaint latestComplaint(const installEnvironment& env,
                                const std::vector<std::string>& extensionIds, uint64_t since);

}  // namespace pel
