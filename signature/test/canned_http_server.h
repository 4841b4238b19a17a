// A loopback HTTP server with one canned answer, for the time-stamp client's tests: it reads a
// request, keeps its head, and sends the answer at a chosen pace.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace pel {

class cannedHttpServer {
 public:
  // Sends `answer` to every connection: all at once, or `bytesPerStep` bytes every `step`.
  explicit cannedHttpServer(std::string answer, size_t bytesPerStep = 0,
                            std::chrono::milliseconds step = {});
  ~cannedHttpServer();
  cannedHttpServer(const cannedHttpServer&) = delete;
  cannedHttpServer& operator=(const cannedHttpServer&) = delete;

  std::string url() const;        // "http://127.0.0.1:<port>/"
  std::string authority() const;  // "127.0.0.1:<port>"
  std::string lastRequestHead() const;

 private:
  void serve();
  void answer(int connection);

  std::string answer_;
  size_t bytesPerStep_;
  std::chrono::milliseconds step_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::string lastRequestHead_;
  std::thread thread_;
};

}  // namespace pel
