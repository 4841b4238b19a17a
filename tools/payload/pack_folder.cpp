/*
 * Turns a folder tree into the bytes of a compressed payload, and reads and writes whole files.
 * packFolder has the tree collected as entries in name order, encodes them with the payload rules
 * enforced and compresses the result; putting those bytes on disk is a separate call. File errors
 * are returned as values that start with the path concerned.
 */
#include "tools/payload/pack_folder.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "payload/payload_format.h"

namespace pel {

namespace fs = std::filesystem;

namespace {

std::string utf8(const std::u8string& s) {
  return std::string(s.begin(), s.end());
}

// The path as UTF-8, for messages.
std::string displayPath(const fs::path& path) {
  return utf8(path.u8string());
}

error fileError(const fs::path& path, const std::string& reason) {
  return errorf("%s：%s", displayPath(path), reason);
}

}  // namespace

result<std::string> readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fileError(path, "无法打开");
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fileError(path, "读取失败");
  return data;
}

error writeWholeFile(const fs::path& path, std::string_view data) {
  fs::path temporary = path;
  // Appended to the full name, so "a.bin" gives "a.bin.tmp" in the same folder and the rename
  // stays on one volume.
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fileError(temporary, "无法创建");
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the last buffered bytes, so a full disk may show only now; the stream is
    // tested after this, not after write.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return fileError(temporary, "写入失败");
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return fileError(path, ec.message());
  }
  return {};
}

result<std::vector<payloadEntry>> collectFolder(const fs::path& folder) {
  std::error_code ec;
  // symlink_status does not follow links, so a root that is itself a link is refused, as is a
  // missing one.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return fileError(folder, "不是文件夹");
  std::vector<payloadEntry> entries;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return fileError(folder, ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fileError(folder, ec.message());
    const fs::path& path = it->path();
    fs::file_status status = it->symlink_status(ec);
    if (ec) return fileError(path, ec.message());
    // The iterator descends by itself; folders add no entry, so an empty one leaves no trace in
    // the payload.
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) return fileError(path, "不是普通文件");
    uintmax_t size = it->file_size(ec);
    if (ec) return fileError(path, ec.message());
    // Tested before reading, so a huge file is refused without loading it.
    if (size > payloadMaxDataLength)
      return errorf("%s：%s", displayPath(path), std::string(payloadBadLength));
    result<std::string> data = readWholeFile(path);
    if (!data.ok()) return std::move(data).err();
    entries.push_back({utf8(path.lexically_relative(folder).generic_u8string()),
                       std::move(data).value(), std::nullopt});
  }
  // A failed increment makes the iterator equal to `end` and so leaves the loop. Without this
  // test, a partly read tree would pass for a complete one.
  if (ec) return fileError(folder, ec.message());
  // std::string compares as unsigned char: byte order, also for non-ASCII names.
  std::sort(entries.begin(), entries.end(),
            [](const payloadEntry& a, const payloadEntry& b) { return a.name < b.name; });
  return entries;
}

result<std::string> packFolder(const fs::path& folder) {
  result<std::vector<payloadEntry>> entries = collectFolder(folder);
  if (!entries.ok()) return std::move(entries).err();
  result<std::string> container = encodeContainer(entries.value(), payloadRules::enforce);
  if (!container.ok()) return errorf("%s：%w", displayPath(folder), container.err());
  return compressPayload(container.value());
}

}  // namespace pel
