#include "tools/payload/pe_resource.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/payload/test/pe_image.h"

namespace pel {
namespace {

TEST(PeResource, FindsTheResourceAndNothingElse) {
  const std::string image = peImageWith(10, 10, "the container");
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
  const std::string image = peImageWith(10, 10, data);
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
