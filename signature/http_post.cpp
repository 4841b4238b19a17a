#include "signature/http_post.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace pel {

namespace {

constexpr size_t maxAnswer = 1 << 20;

class socketHolder {
 public:
  explicit socketHolder(int fd) : fd_(fd) {}
  socketHolder(socketHolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  socketHolder& operator=(socketHolder&&) = delete;
  socketHolder(const socketHolder&) = delete;
  ~socketHolder() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct addressListDeleter {
  void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

result<socketHolder> connectTo(const httpUrl& url, int timeoutSeconds) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &found);
  if (status != 0) return errorf("无法解析时间戳服务器 %s：%s", url.host, gai_strerror(status));
  std::unique_ptr<addrinfo, addressListDeleter> list(found);
  timeval timeout{timeoutSeconds, 0};
  std::string lastProblem = "没有地址";
  for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    socketHolder s(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (s.get() < 0) {
      lastProblem = std::strerror(errno);
      continue;
    }
    // On Linux the send time-out also bounds connect().
    setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(s.get(), a->ai_addr, a->ai_addrlen) == 0) return s;
    lastProblem = std::strerror(errno);
  }
  return errorf("无法连接时间戳服务器 %s:%s：%s", url.host, url.port, lastProblem);
}

error sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return errorf("向时间戳服务器发送失败：%s", std::strerror(errno));
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return {};
}

result<std::string> receiveAll(int fd) {
  std::string answer;
  char buffer[16384];
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errorf("读取时间戳服务器的回答失败：%s", std::strerror(errno));
    if (got == 0) return answer;
    answer.append(buffer, static_cast<size_t>(got));
    if (answer.size() > maxAnswer) return newError("时间戳服务器的回答过长");
  }
}

result<std::string> bodyOf(std::string_view answer) {
  size_t headerEnd = answer.find("\r\n\r\n");
  if (headerEnd == std::string_view::npos) return newError("时间戳服务器的回答不完整");
  std::string_view head = answer.substr(0, headerEnd);
  std::string_view body = answer.substr(headerEnd + 4);
  size_t lineEnd = head.find("\r\n");
  std::string_view statusLine = head.substr(0, lineEnd);
  if (!statusLine.starts_with("HTTP/1.") || statusLine.size() < 12)
    return newError("时间戳服务器的回答不是 HTTP");
  if (statusLine.substr(9, 3) != "200")
    return errorf("时间戳服务器拒绝了请求：%s", statusLine.substr(9));
  std::string headers =
      lower(head.substr(lineEnd == std::string_view::npos ? head.size() : lineEnd));
  if (headers.find("\r\ntransfer-encoding:") != std::string::npos)
    return newError("时间戳服务器的回答使用了不支持的传输编码");
  size_t length = headers.find("\r\ncontent-length:");
  if (length != std::string::npos) {
    size_t expected = std::strtoull(headers.c_str() + length + 17, nullptr, 10);
    if (body.size() < expected) return newError("时间戳服务器的回答不完整");
    body = body.substr(0, expected);
  }
  return std::string(body);
}

}  // namespace

result<httpUrl> parseHttpUrl(std::string_view url) {
  std::string scheme = lower(url.substr(0, url.find("://")));
  if (scheme == "https") return errorf("只支持 http:// 的时间戳服务器：%s", url);
  if (scheme != "http" || url.find("://") == std::string_view::npos)
    return errorf("时间戳服务器的地址无效：%s", url);
  std::string_view rest = url.substr(url.find("://") + 3);
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  httpUrl out{"", "80", slash == std::string_view::npos ? "/" : std::string(rest.substr(slash))};
  std::string_view port;
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return errorf("时间戳服务器的地址无效：%s", url);
    out.host = authority.substr(1, close - 1);
    if (authority.substr(close + 1).starts_with(":")) port = authority.substr(close + 2);
  } else {
    size_t colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (!port.empty()) out.port = port;
  if (out.host.empty() || out.port.find_first_not_of("0123456789") != std::string::npos ||
      out.path.find_first_of(" \r\n") != std::string::npos)
    return errorf("时间戳服务器的地址无效：%s", url);
  return out;
}

result<std::string> httpPost(std::string_view url, std::string_view contentType,
                             std::string_view body, int timeoutSeconds) {
  result<httpUrl> target = parseHttpUrl(url);
  if (!target.ok()) return std::move(target).err();
  result<socketHolder> s = connectTo(target.value(), timeoutSeconds);
  if (!s.ok()) return std::move(s).err();
  std::string host =
      target->host.find(':') != std::string::npos ? "[" + target->host + "]" : target->host;
  std::string request = "POST " + target->path + " HTTP/1.0\r\nHost: " + host + ":" + target->port +
                        "\r\nContent-Type: " + std::string(contentType) +
                        "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
  request += body;
  if (error err = sendAll(s->get(), request)) return err;
  result<std::string> answer = receiveAll(s->get());
  if (!answer.ok()) return std::move(answer).err();
  return bodyOf(answer.value());
}

}  // namespace pel
