#include "tools/payload/pe_resource.h"

#include <gtest/gtest.h>

#include <string>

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

// A 64-bit PE image as the linker lays one out, reduced to what resources need: one section,
// ".rsrc" at RVA 0x1000 and file offset 0x200, holding the three directory levels (type, name,
// language) and the data of one resource `type`/`id`.
std::string imageWith(uint16_t type, uint16_t id, const std::string& data) {
  constexpr size_t raw = 0x200, dataAt = 0x58;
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
  for (const auto& [at, name, offset] : levels) {
    put16(image, raw + at + 14, 1);
    put32(image, raw + at + 16, name);
    put32(image, raw + at + 20, offset);
  }
  put32(image, raw + 0x48, 0x1000 + dataAt);
  put32(image, raw + 0x4c, static_cast<uint32_t>(data.size()));
  image.replace(raw + dataAt, data.size(), data);
  return image;
}

TEST(PeResource, FindsTheResourceAndNothingElse) {
  const std::string image = imageWith(10, 10, "the container");
  result<std::optional<std::string_view>> found = findResource(image, 10, 10);
  ASSERT_TRUE(found.ok()) << found.err().message();
  ASSERT_TRUE(found.value().has_value());
  EXPECT_EQ(*found.value(), "the container");

  for (auto [type, id] : {std::pair<uint16_t, uint16_t>{10, 11}, {3, 10}}) {
    result<std::optional<std::string_view>> other = findResource(image, type, id);
    ASSERT_TRUE(other.ok()) << other.err().message();
    EXPECT_FALSE(other.value().has_value()) << type << "/" << id;
  }
}

// A downloaded file may be cut off or damaged anywhere: every prefix and every single damaged
// byte gives the resource's own bytes, no resource, or an error, and never reads outside the
// image (the sanitizers watch). A view of other bytes, or of the right length elsewhere, would
// pass a wrong container on to the checks.
TEST(PeResource, CutOrDamagedImagesAreRefusedNotRead) {
  const std::string data = "the container";
  const std::string image = imageWith(10, 10, data);
  const size_t dataAt = image.size() - data.size();  // the data ends the image
  for (size_t length = 0; length < image.size(); ++length) {
    const std::string cut = image.substr(0, length);
    result<std::optional<std::string_view>> found = findResource(cut, 10, 10);
    if (found.ok()) EXPECT_FALSE(found.value().has_value()) << length;
  }
  size_t refused = 0, views = 0;
  for (size_t at = 0; at < image.size(); ++at) {
    std::string damaged = image;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xa5);
    result<std::optional<std::string_view>> found = findResource(damaged, 10, 10);
    if (!found.ok()) {
      ++refused;
      EXPECT_NE(found.err().message().find("不是可读的 Windows 可执行文件"), std::string::npos);
      continue;
    }
    if (!found.value()) continue;
    ++views;
    // The resource's bytes where they are, damaged or not: nothing else.
    const std::string_view view = *found.value();
    EXPECT_EQ(view.data(), damaged.data() + dataAt) << "damaged byte " << at;
    EXPECT_EQ(view.size(), data.size()) << "damaged byte " << at;
    EXPECT_EQ(view, std::string_view(damaged).substr(dataAt)) << "damaged byte " << at;
  }
  EXPECT_GT(refused, 0u);
  // A damaged byte of the data itself still gives the data (the container's own digests are
  // what catch that), so there are views to check.
  EXPECT_GE(views, data.size());
}

TEST(PeResource, OnlyMzFilesAreExecutables) {
  EXPECT_TRUE(looksLikeExecutable("MZ\x90"));
  EXPECT_FALSE(looksLikeExecutable(std::string("\x78\x9c", 2)));
  result<std::optional<std::string_view>> found = findResource("MZ", 10, 10);
  EXPECT_FALSE(found.ok());
}

}  // namespace
}  // namespace pel
