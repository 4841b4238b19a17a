/*
 * A loopback HTTP server for tests that gives the same prepared answer to each connection, at once
 * or in slow steps. The constructor opens the listener and starts a thread, which serves one
 * connection at a time until the destructor sets `stopping_`. The head of the latest request is
 * shared with the test's thread under `mutex_`.
 */
#include "signature/test/canned_http_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace pel {

cannedHttpServer::cannedHttpServer(std::string answer, size_t bytesPerStep,
                                   std::chrono::milliseconds step)
    : answer_(std::move(answer)), bytesPerStep_(bytesPerStep), step_(step) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one; getsockname then reads it back for url().
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 4) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "test fixture failed: loopback server\n");
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

cannedHttpServer::~cannedHttpServer() {
  // The thread must have ended before the listener is closed, as it polls that descriptor.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

std::string cannedHttpServer::url() const {
  return "http://" + authority() + "/";
}

std::string cannedHttpServer::authority() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string cannedHttpServer::lastRequestHead() const {
  std::lock_guard lock(mutex_);
  return lastRequestHead_;
}

// One connection at a time; the loop looks at `stopping_` a few times a second.
void cannedHttpServer::serve() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, 50) != 1) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    close(connection);
  }
}

void cannedHttpServer::answer(int connection) {
  // The head, then as much of the body as Content-Length says.
  std::string request;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  size_t wanted = 0;
  while (!stopping_) {
    pollfd ready{connection, POLLIN, 0};
    if (poll(&ready, 1, 50) != 1) continue;
    ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<size_t>(got));
    if (request[0] < 'A' || request[0] > 'Z') break;  // not HTTP (a TLS hello): answer at once
    if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
      size_t field = request.find("Content-Length: ");
      // Without the field `wanted` ends at the head. With a head of 100 bytes and "Content-Length:
      // 20" it is 100 + 4 + 20 = 124.
      wanted =
          headEnd + 4 + (field < headEnd ? std::strtoull(&request[field + 16], nullptr, 10) : 0);
      std::lock_guard lock(mutex_);
      lastRequestHead_ = request.substr(0, headEnd);
    }
    if (headEnd != std::string::npos && request.size() >= wanted) break;
  }
  // 0 means the whole answer in one step. Otherwise 10 bytes in steps of 4 go out as 4, 4 and 2,
  // with a pause before the second and third.
  size_t step = bytesPerStep_ == 0 ? answer_.size() : bytesPerStep_;
  for (size_t sent = 0; sent < answer_.size() && !stopping_; sent += step) {
    if (sent > 0) std::this_thread::sleep_for(step_);
    size_t n = std::min(step, answer_.size() - sent);
    if (send(connection, answer_.data() + sent, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return;
  }
}

}  // namespace pel
