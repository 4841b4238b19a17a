#include "signature/file_io.h"

#include <fstream>
#include <iterator>
#include <system_error>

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
  fs::path temporary = path;
  temporary += ".tmp";
  std::error_code ignored;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return errorf("%s：无法创建", displayPath(temporary));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, ignored);
      return errorf("%s：写入失败", displayPath(temporary));
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ignored);
    return errorf("%s：%s", displayPath(path), ec.message());
  }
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
