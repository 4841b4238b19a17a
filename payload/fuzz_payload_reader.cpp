// Fuzzes the container reader with the in-memory file system. Besides not crashing, every
// file written must lie below the target under a valid entry name that Windows keeps as it is,
// be the entry at its place in the container, and carry data whose SHA-256 is the stored one; no
// two files may be one file to Windows, nor one lie below another; a container accepted as a
// whole must hold the required entries and end before the limit.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "payload/file_name_case.h"
#include "payload/payload_digest.h"
#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/payload_name.h"
#include "payload/payload_reader.h"

namespace {

using namespace pel;

const std::string target = "C:\\stage";

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// The inflated bytes, up to one past the limit; an independent reading for the checks. Grown
// as output arrives, so that short inputs stay cheap.
std::string inflateAll(const uint8_t* data, size_t size) {
  std::string out;
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return out;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  char chunk[16384];
  while (out.size() <= payloadInflatedLimit) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    int status = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - zs.avail_out);
    if (status != Z_OK) break;
  }
  (void)inflateEnd(&zs);
  if (out.size() > payloadInflatedLimit + 1) out.resize(payloadInflatedLimit + 1);
  return out;
}

uint32_t le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

struct parsedEntry {
  std::string name, digest, data;
};

// Entries as far as they can be cut out, without any of the reader's checks.
std::vector<parsedEntry> parse(const std::string& c, size_t& end) {
  std::vector<parsedEntry> entries;
  end = 0;
  if (c.size() < 8) return entries;
  size_t at = 8;
  for (uint32_t i = 0, n = le32(c, 4); i < n && i < payloadMaxEntries; ++i) {
    if (c.size() - at < 8) break;
    uint64_t nameLength = le32(c, at), dataLength = le32(c, at + 4);
    if (c.size() - at - 8 < nameLength + 32 + dataLength) break;
    at += 8;
    parsedEntry e;
    e.name = c.substr(at, nameLength);
    e.digest = c.substr(at + nameLength, 32);
    e.data = c.substr(at + nameLength + 32, dataLength);
    at += nameLength + 32 + dataLength;
    entries.push_back(std::move(e));
    end = at;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  memorySink sink(target);
  error err = readPayload(payload, target, sink);

  std::string container = inflateAll(data, size);
  size_t end = 0;
  std::vector<parsedEntry> entries = parse(container, end);
  const std::vector<std::string>& written = sink.written();
  check(written.size() <= entries.size(), "more files than entries");
  sha256Hasher hasher;
  for (size_t i = 0; i < written.size(); ++i) {
    const std::string& path = written[i];
    check(path.compare(0, target.size() + 1, target + "\\") == 0, "written outside the target");
    std::string name = path.substr(target.size() + 1);
    for (char& c : name)
      if (c == '\\') c = '/';
    check(isValidEntryName(name), "written under an invalid name");
    check(isPackableEntryName(name), "written under a name that Windows would not keep");
    check(name == entries[i].name, "written under another entry's name");
    const std::string& contents = sink.nodes().at(path).data;
    check(contents == entries[i].data, "written data is not the entry's");
    sha256Digest digest = hasher.digest(contents).value();
    check(std::memcmp(digest.data(), entries[i].digest.data(), 32) == 0,
          "written data does not match its digest");
  }
  std::set<std::string> keys;
  for (const std::string& path : written)
    check(keys.insert(fileNameKey(path)).second, "two files that Windows takes for one");
  for (const std::string& key : keys)
    for (size_t slash = key.find('\\'); slash != std::string::npos;
         slash = key.find('\\', slash + 1))
      check(keys.count(key.substr(0, slash)) == 0, "a file below another file");
  if (!err) {
    check(written.size() == le32(container, 4), "accepted without every entry written");
    check(end == container.size() && container.size() < payloadInflatedLimit,
          "accepted with data after the last entry");
    for (std::string_view required : payloadRequiredEntries)
      check(sink.nodes().count(entryPath(target, required)) != 0,
            "accepted without a required entry");
  }
  return 0;
}
