// One HTTP POST for time-stamp requests, through libcurl: http:// and https://, the proxy that
// the environment names (http_proxy, https_proxy, no_proxy), no redirects followed, one deadline
// over the whole request (name resolution and connection included) and a cap on the answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

inline constexpr size_t httpMaxAnswer = size_t{1} << 20;

// The body of a 200 answer to a POST of `body` with `contentType`, at most httpMaxAnswer bytes.
// The request gives up when it has not ended after `deadline`, which must be positive (0 or less
// is refused before anything is sent). Every error names the server.
result<std::string> httpPost(std::string_view url, std::string_view contentType,
                             std::string_view body,
                             std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace pel
