#include "payload/payload_writer.h"

#include <zlib.h>

#include <algorithm>
#include <set>

#include "base/scope_guard.h"
#include "payload/file_name_case.h"
#include "payload/payload_format.h"
#include "payload/payload_name.h"

namespace pel {

namespace {

void appendLittleEndian32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

error checkName(std::string_view name) {
  if (name.size() > payloadMaxNameLength)
    return errorf("%s：%w", name, newError(std::string(payloadBadLength)));
  if (!isPackableEntryName(name)) return errorf(payloadInvalidName, name);
  return {};
}

}  // namespace

error checkPackedEntries(const std::vector<payloadEntry>& entries) {
  if (entries.size() < payloadMinEntries || entries.size() > payloadMaxEntries)
    return errorf("安装包文件数量异常：%d 个文件，须为 5 到 128 个", entries.size());
  std::set<std::string> files, folders;
  sha256Hasher hasher;
  for (const payloadEntry& e : entries) {
    if (error err = checkName(e.name)) return err;
    if (e.data.size() > payloadMaxDataLength)
      return errorf("%s：%w", e.name, newError(std::string(payloadBadLength)));
    if (e.digest) {
      result<sha256Digest> actual = hasher.digest(e.data);
      if (!actual.ok()) return std::move(actual).err();
      if (actual.value() != *e.digest) return errorf(payloadDigestMismatch, e.name);
    }
    // Windows file names are case-insensitive: "A" and "a", "É" and "é" would be the same file.
    std::string key = fileNameKey(e.name);
    if (files.count(key) != 0 || folders.count(key) != 0)
      return errorf(payloadDuplicateName, e.name);
    files.insert(key);
    for (size_t slash = key.find('/'); slash != std::string::npos;
         slash = key.find('/', slash + 1)) {
      std::string folder = key.substr(0, slash);
      if (files.count(folder) != 0) return errorf(payloadDuplicateName, e.name);
      folders.insert(folder);
    }
  }
  for (std::string_view required : payloadRequiredEntries) {
    bool found = std::any_of(entries.begin(), entries.end(),
                             [&](const payloadEntry& e) { return e.name == required; });
    if (!found) return errorf(payloadMissingEntry, required);
  }
  return {};
}

result<std::string> encodeContainer(const std::vector<payloadEntry>& entries, payloadRules rules) {
  if (rules == payloadRules::enforce) {
    if (error err = checkPackedEntries(entries)) return err;
  }
  std::string out(payloadMagic);
  appendLittleEndian32(out, static_cast<uint32_t>(entries.size()));
  sha256Hasher hasher;
  for (const payloadEntry& e : entries) {
    sha256Digest digest{};
    if (e.digest) {
      digest = *e.digest;
    } else {
      result<sha256Digest> actual = hasher.digest(e.data);
      if (!actual.ok()) return std::move(actual).err();
      digest = actual.value();
    }
    appendLittleEndian32(out, static_cast<uint32_t>(e.name.size()));
    appendLittleEndian32(out, static_cast<uint32_t>(e.data.size()));
    out += e.name;
    out.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    out += e.data;
  }
  if (rules == payloadRules::enforce && out.size() >= payloadInflatedLimit)
    return errorf("安装包过大：%d 字节，须小于 8388608 字节", out.size());
  return out;
}

result<std::string> compressPayload(std::string_view container) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return newError("deflateInit2 失败");
  scopeGuard end{[&] { (void)deflateEnd(&zs); }};
  std::string out(deflateBound(&zs, static_cast<uLong>(container.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(container.data()));
  zs.avail_in = static_cast<uInt>(container.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // deflateBound leaves room for everything, so one call with Z_FINISH completes the stream.
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) return newError("deflate 失败");
  out.resize(zs.total_out);
  return out;
}

}  // namespace pel
