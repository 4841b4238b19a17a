// A minimal HTTP client for time-stamp requests: one POST over plain http://, HTTP/1.0, the
// connection closed after one answer. No TLS: a time-stamp reply is signed by its authority and
// checked as such, so the transport adds nothing that needs protecting; an https:// URL is
// refused with a message saying so.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

struct httpUrl {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  std::string port;  // "80" when the URL has none
  std::string path;  // "/" when the URL has none
};

result<httpUrl> parseHttpUrl(std::string_view url);

// The body of a 200 answer to a POST of `body` with `contentType`, at most 1 MiB. Connecting,
// sending and each wait for the answer give up after `timeoutSeconds`.
result<std::string> httpPost(std::string_view url, std::string_view contentType,
                             std::string_view body, int timeoutSeconds = 30);

}  // namespace pel
