#include "tools/payload/pe_resource.h"

#include <cstddef>
#include <vector>

namespace pel {

namespace {

// Every offset and size below is checked against the image before it is read: the file may be
// anything a maker downloaded.
struct reader {
  std::string_view bytes;

  bool has(uint64_t offset, uint64_t size) const {
    return offset <= bytes.size() && size <= bytes.size() - offset;
  }
  uint32_t u16(uint64_t at) const {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
  }
  uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
};

struct section {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;
  uint32_t rawSize;
};

constexpr std::string_view notAnExecutable = "不是可读的 Windows 可执行文件：%s";
constexpr uint32_t subdirectoryBit = 0x80000000;
constexpr uint32_t peSignature = 0x00004550;  // "PE\0\0"
constexpr uint32_t resourceDirectoryIndex = 2;

error malformed(std::string_view what) {
  return errorf(notAnExecutable, what);
}

// The file offset of `rva`, where `size` bytes at it lie in one section's raw data.
std::optional<uint64_t> fileOffset(const std::vector<section>& sections, uint32_t rva,
                                   uint32_t size) {
  for (const section& s : sections) {
    const uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    if (rva < s.virtualAddress || rva - s.virtualAddress >= extent) continue;
    const uint64_t into = rva - s.virtualAddress;
    if (into + size > s.rawSize) return std::nullopt;
    return s.rawOffset + into;
  }
  return std::nullopt;
}

// The entry of directory `directory` (an offset into the resource data) whose numeric id is `id`,
// or the first entry when `id` is empty: its offset field.
result<std::optional<uint32_t>> directoryEntry(const reader& r, uint64_t base, uint64_t size,
                                               uint32_t directory, std::optional<uint16_t> id) {
  if (directory > size || size - directory < 16 || !r.has(base + directory, 16))
    return malformed("资源目录越界");
  const uint32_t named = r.u16(base + directory + 12);
  const uint32_t numbered = r.u16(base + directory + 14);
  const uint64_t first = base + directory + 16;
  if ((named + numbered) * 8ull > size - directory - 16 || !r.has(first, (named + numbered) * 8ull))
    return malformed("资源目录越界");
  for (uint32_t i = 0; i < named + numbered; ++i) {
    const uint32_t name = r.u32(first + i * 8ull);
    const uint32_t offset = r.u32(first + i * 8ull + 4);
    // Named entries come first and carry the high bit; ids are matched among the others.
    if (id && ((name & subdirectoryBit) != 0 || name != *id)) continue;
    return std::optional<uint32_t>(offset);
  }
  return std::optional<uint32_t>();
}

}  // namespace

bool looksLikeExecutable(std::string_view image) {
  return image.starts_with("MZ");
}

result<std::optional<std::string_view>> findResource(std::string_view image, uint16_t type,
                                                     uint16_t id) {
  const reader r{image};
  if (!looksLikeExecutable(image) || !r.has(0x3c, 4)) return malformed("没有 MZ 头");
  const uint64_t pe = r.u32(0x3c);
  if (!r.has(pe, 24) || r.u32(pe) != peSignature) return malformed("没有 PE 头");
  const uint32_t sectionCount = r.u16(pe + 6);
  const uint32_t optionalSize = r.u16(pe + 20);
  const uint64_t optional = pe + 24;
  if (!r.has(optional, optionalSize) || optionalSize < 2) return malformed("可选头越界");
  // PE32+ (64-bit) and PE32 differ in where the data directories begin.
  const uint32_t magic = r.u16(optional);
  uint64_t countAt = 0;
  if (magic == 0x20b) {
    countAt = 108;
  } else if (magic == 0x10b) {
    countAt = 92;
  } else {
    return malformed("未知的可选头");
  }
  if (optionalSize < countAt + 4) return malformed("可选头越界");
  const uint32_t directories = r.u32(optional + countAt);
  const uint64_t resourceEntry = countAt + 4 + resourceDirectoryIndex * 8ull;
  if (directories <= resourceDirectoryIndex || optionalSize < resourceEntry + 8)
    return std::optional<std::string_view>();
  const uint32_t resourceRva = r.u32(optional + resourceEntry);
  const uint32_t resourceSize = r.u32(optional + resourceEntry + 4);
  if (resourceRva == 0 || resourceSize == 0) return std::optional<std::string_view>();

  std::vector<section> sections;
  const uint64_t table = optional + optionalSize;
  if (!r.has(table, sectionCount * 40ull)) return malformed("节表越界");
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint64_t at = table + i * 40ull;
    sections.push_back({r.u32(at + 12), r.u32(at + 8), r.u32(at + 20), r.u32(at + 16)});
  }
  const std::optional<uint64_t> base = fileOffset(sections, resourceRva, resourceSize);
  if (!base || !r.has(*base, resourceSize)) return malformed("资源节越界");

  // Three levels: type, name, language. Each step but the last must lead to a subdirectory.
  uint32_t at = 0;
  const std::optional<uint16_t> path[] = {type, id, std::nullopt};
  for (size_t level = 0; level < 3; ++level) {
    result<std::optional<uint32_t>> entry = directoryEntry(r, *base, resourceSize, at, path[level]);
    if (!entry.ok()) return entry.err();
    if (!entry.value()) return std::optional<std::string_view>();
    const uint32_t offset = *entry.value();
    if ((level == 2) != ((offset & subdirectoryBit) == 0)) return malformed("资源目录层次异常");
    at = offset & ~subdirectoryBit;
  }
  if (at > resourceSize || resourceSize - at < 16 || !r.has(*base + at, 16))
    return malformed("资源数据项越界");
  const uint32_t dataRva = r.u32(*base + at);
  const uint32_t dataSize = r.u32(*base + at + 4);
  const std::optional<uint64_t> data = fileOffset(sections, dataRva, dataSize);
  if (!data || !r.has(*data, dataSize)) return malformed("资源数据越界");
  return std::optional<std::string_view>(image.substr(*data, dataSize));
}

}  // namespace pel
