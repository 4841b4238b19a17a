#include "signature/file_io.h"

#include <fcntl.h>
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

error writeFile(const fs::path& path, std::string_view data) {
  // A name of its own beside the file: two writers of one folder never share a temporary, and
  // the rename stays within one file system.
  std::string temporary = path.string() + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errorf("%s：无法创建临时文件：%s", displayPath(path), std::strerror(errno));
  bool renamed = false;
  scopeGuard cleanUp{[&] {
    if (fd >= 0) close(fd);
    if (!renamed) unlink(temporary.c_str());
  }};
  // mkstemp makes the file 0600; a written file gets what the umask allows, as a new file would.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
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
