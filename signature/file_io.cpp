#include "signature/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/scope_guard.h"

namespace pel {

namespace fs = std::filesystem;

std::string displayPath(const fs::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

result<std::string> readFile(const fs::path& path, uintmax_t limit) {
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  if (ec) return errorf("%s：%s", displayPath(path), ec.message());
  if (size > limit) return errorf("%s：文件过大", displayPath(path));
  std::ifstream in(path, std::ios::binary);
  if (!in) return errorf("%s：无法打开", displayPath(path));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return errorf("%s：读取失败", displayPath(path));
  return data;
}

namespace {

// A new file beside `path` under a random name, opened for writing; its path goes to `temporary`.
// O_EXCL: a name that exists already, whoever made it, is never opened.
int createTemporary(const fs::path& path, std::string& temporary) {
  static constexpr char digits[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return -1;
    temporary = path.string() + ".";
    for (unsigned char b : bytes) {
      temporary += digits[b >> 4];
      temporary += digits[b & 15];
    }
    // The kernel applies the process's umask to 0666, as for any new file: the umask itself is
    // never changed, which other threads would see for that moment.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

error writeFile(const fs::path& path, std::string_view data) {
  // A name of its own beside the file: two writers of one folder never share a temporary, and
  // the rename stays within one file system.
  std::string temporary;
  int fd = createTemporary(path, temporary);
  if (fd < 0) return errorf("%s：无法创建临时文件：%s", displayPath(path), std::strerror(errno));
  bool renamed = false;
  scopeGuard cleanUp{[&] {
    if (fd >= 0) close(fd);
    if (!renamed) unlink(temporary.c_str());
  }};
  // A file that is replaced keeps its read, write and execute permissions, but not set-user-ID,
  // set-group-ID or sticky: contents written anew must not inherit those powers. A new file has
  // what the umask allows.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 0777) != 0)
    return errorf("%s：无法保留文件的权限：%s", displayPath(path), std::strerror(errno));
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errorf("%s：写入失败：%s", displayPath(path), std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  // On the disk before the name points at it: a crash leaves the old file or the whole new one.
  if (fsync(fd) != 0 || close(std::exchange(fd, -1)) != 0)
    return errorf("%s：写入失败：%s", displayPath(path), std::strerror(errno));
  if (rename(temporary.c_str(), path.c_str()) != 0)
    return errorf("%s：%s", displayPath(path), std::strerror(errno));
  renamed = true;
  return {};
}

result<std::string> readPasswordFile(const fs::path& path) {
  result<std::string> text = readFile(path, 4096);
  if (!text.ok()) return std::move(text).err();
  std::string password = std::move(text).value();
  size_t end = password.find_first_of("\r\n");
  if (end != std::string::npos) password.resize(end);
  return password;
}

}  // namespace pel
