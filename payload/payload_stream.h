// The container's inflated bytes, read through a fixed limit with exact reads.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pel {

// How an exact read ended.
enum class readStatus {
  complete,   // every byte asked for was delivered
  endOfData,  // not a single byte was available (the stream or the limit had ended)
  truncated,  // some bytes, then the end
  corrupt,    // the decoder refused the compressed data
};

// The messages of the three failed reads; they reach the user unchanged for a header, name or
// digest that cannot be read. The decoder's own text (zlib's, in English) stays out of the
// user's line: a corrupt read wraps payloadCompressedDataInvalid, which wraps an error carrying
// the decoder's text, so that a caller can still ask for it.
inline constexpr std::string_view payloadEndOfData = "安装包数据意外结束";
inline constexpr std::string_view payloadTruncated = "安装包数据不完整";
inline constexpr std::string_view payloadCorrupt = "安装包数据已损坏：%w";
inline constexpr std::string_view payloadCompressedDataInvalid = "压缩数据无效";

// A raw DEFLATE decoder over a byte array whose output is cut off after `limit` bytes: once
// that many bytes were delivered, every read reports the end of data, whatever the decoder
// still holds. The decoder is released when the stream goes away, on every way out.
class inflatedStream {
 public:
  inflatedStream(std::string_view compressed, size_t limit);
  ~inflatedStream();
  inflatedStream(const inflatedStream&) = delete;
  inflatedStream& operator=(const inflatedStream&) = delete;

  // Reads exactly `size` bytes into `out`; zero bytes is always a complete read.
  readStatus readExact(char* out, size_t size);
  // The error for the last failed read (none after a complete one).
  error lastError() const;
  // Bytes that may still be delivered before the limit ends the stream.
  size_t remaining() const { return remaining_; }

 private:
  z_stream zs_{};
  bool open_ = false;
  bool ended_ = false;  // the decoder reached the end of the DEFLATE stream
  size_t remaining_;
  readStatus last_ = readStatus::complete;
  std::string decoderMessage_;
};

}  // namespace pel
