// The installer's own CRC-32 and Adler-32, which stand in for zlib's: the standard check values,
// and a sum carried across calls equals the sum of the whole.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

extern "C" {
unsigned long crc32(unsigned long crc, const unsigned char* data, unsigned int length);
unsigned long adler32(unsigned long adler, const unsigned char* data, unsigned int length);
}

namespace {

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(ZlibChecksums, GiveTheStandardValues) {
  constexpr std::string_view check = "123456789";
  EXPECT_EQ(crc32(crc32(0, nullptr, 0), bytes(check), check.size()), 0xCBF43926UL);
  EXPECT_EQ(adler32(adler32(0, nullptr, 0), bytes(check), check.size()), 0x091E01DEUL);
  EXPECT_EQ(crc32(0, bytes(""), 0), 0UL);
  EXPECT_EQ(adler32(1, bytes(""), 0), 1UL);
  // Long enough for Adler-32's sums to wrap at 65521 many times.
  std::string many(100000, '\xff');
  EXPECT_EQ(adler32(1, bytes(many), many.size()), 0x149A302CUL);
}

TEST(ZlibChecksums, CarryAcrossCalls) {
  constexpr std::string_view text = "The quick brown fox jumps over the lazy dog";
  for (size_t split : {size_t{0}, size_t{1}, size_t{20}, text.size()}) {
    SCOPED_TRACE(split);
    EXPECT_EQ(crc32(crc32(0, bytes(text), split), bytes(text.substr(split)), text.size() - split),
              0x414FA339UL);
    EXPECT_EQ(
        adler32(adler32(1, bytes(text), split), bytes(text.substr(split)), text.size() - split),
        0x5BDC0FDAUL);
  }
}

}  // namespace
