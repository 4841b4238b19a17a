// Linked into pelmora-setup.exe only, before zlib.
//
// The installer inflates raw DEFLATE (no zlib or gzip wrapper), and its own SHA-256 digests check
// every entry, so zlib's inflate never calls the wrappers' checksums. It still names them, and
// zlib's table-driven CRC-32 alone (crc32.o, with its braided tables) would be about 12 KB of the
// installer. These plain definitions give the same values, a byte at a time, and keep zlib's
// checksum objects out of the link.
#include <cstddef>

extern "C" {

unsigned long crc32(unsigned long crc, const unsigned char* data, unsigned int length) {
  if (data == nullptr) return 0;
  crc = ~crc & 0xffffffffUL;
  for (unsigned int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320UL & (0UL - (crc & 1)));
  }
  return ~crc & 0xffffffffUL;
}

unsigned long adler32(unsigned long adler, const unsigned char* data, unsigned int length) {
  if (data == nullptr) return 1;
  unsigned long a = adler & 0xffff, b = (adler >> 16) & 0xffff;
  for (unsigned int i = 0; i < length; ++i) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

}  // extern "C"
