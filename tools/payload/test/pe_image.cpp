/*
 * Builds a zero-filled buffer and writes just the PE header, section and resource directory fields
 * it needs, low byte first, so a field not written stays zero.
 */
#include "tools/payload/test/pe_image.h"

namespace pel {

namespace {

void put16(std::string& image, size_t at, uint32_t value) {
  image[at] = static_cast<char>(value & 0xff);
  image[at + 1] = static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& image, size_t at, uint32_t value) {
  put16(image, at, value & 0xffff);
  put16(image, at + 2, value >> 16);
}

}  // namespace

std::string peImageWith(uint16_t type, uint16_t id, const std::string& data) {
  constexpr size_t raw = 0x200, dataAt = 0x58;
  // The size is fixed here because the put helpers index without growing the string; the data
  // starts at 0x200 + 0x58 = 0x258.
  std::string image(raw + dataAt + data.size(), '\0');
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3c, 0x40);
  put32(image, 0x40, 0x00004550);
  put16(image, 0x46, 1);    // sections
  put16(image, 0x54, 240);  // optional header size
  const size_t optional = 0x58;
  put16(image, optional, 0x20b);
  put32(image, optional + 108, 16);  // data directories
  // The resource table is data directory 2: 112 + 2 * 8 = 128.
  put32(image, optional + 128, 0x1000);
  put32(image, optional + 132, static_cast<uint32_t>(dataAt + data.size()));
  const size_t section = optional + 240;
  image.replace(section, 5, ".rsrc");
  put32(image, section + 8, static_cast<uint32_t>(dataAt + data.size()));
  put32(image, section + 12, 0x1000);
  put32(image, section + 16, static_cast<uint32_t>(dataAt + data.size()));
  put32(image, section + 20, raw);
  // Each directory: 16 bytes of header, then its one numbered entry.
  const uint32_t levels[][3] = {
      {0x00, type, 0x80000018}, {0x18, id, 0x80000030}, {0x30, 0x804, 0x48}};
  // Offsets count from the section's start; the high bit marks a subdirectory, so 0x80000018 leads
  // to 0x18, while 0x48 is a data entry.
  for (const auto& [at, name, offset] : levels) {
    put16(image, raw + at + 14, 1);
    put32(image, raw + at + 16, name);
    put32(image, raw + at + 20, offset);
  }
  // A data entry holds an RVA, not a section offset: 0x1058.
  put32(image, raw + 0x48, 0x1000 + dataAt);
  put32(image, raw + 0x4c, static_cast<uint32_t>(data.size()));
  image.replace(raw + dataAt, data.size(), data);
  return image;
}

}  // namespace pel
