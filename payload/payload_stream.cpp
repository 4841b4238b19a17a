#include "payload/payload_stream.h"

#include <algorithm>
#include <limits>

namespace pel {

inflatedStream::inflatedStream(std::string_view compressed, size_t limit) : remaining_(limit) {
  // windowBits -15: raw DEFLATE, no zlib header or trailer. Payloads are compiled into the
  // program and far below zlib's 4 GiB input count.
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs_.avail_in =
      static_cast<uInt>(std::min<size_t>(compressed.size(), std::numeric_limits<uInt>::max()));
  int status = inflateInit2(&zs_, -15);
  open_ = status == Z_OK;
  if (!open_) decoderMessage_ = zs_.msg != nullptr ? zs_.msg : "inflateInit2 failed";
}

inflatedStream::~inflatedStream() {
  // The result of the close does not matter: everything read was already checked.
  if (open_) (void)inflateEnd(&zs_);
}

readStatus inflatedStream::readExact(char* out, size_t size) {
  if (size == 0) return last_ = readStatus::complete;
  if (!open_) return last_ = readStatus::corrupt;
  size_t want = std::min(size, remaining_);
  size_t got = 0;
  while (got < want && !ended_) {
    zs_.next_out = reinterpret_cast<Bytef*>(out + got);
    zs_.avail_out = static_cast<uInt>(want - got);
    int status = inflate(&zs_, Z_NO_FLUSH);
    got = want - zs_.avail_out;
    if (status == Z_STREAM_END) {
      ended_ = true;
    } else if (status != Z_OK) {
      // Z_BUF_ERROR here means the input ran out before the stream's last block. zlib reads
      // the next block header as soon as a block ends, even with the output already full, so
      // an error can arrive together with the last bytes asked for: then the read is complete
      // and the decoder, which stays in its error state, reports it at the next read.
      decoderMessage_ = zs_.msg != nullptr ? zs_.msg : "unexpected end of compressed data";
      remaining_ -= got;
      return last_ = got == size ? readStatus::complete : readStatus::corrupt;
    }
  }
  remaining_ -= got;
  if (got == size) return last_ = readStatus::complete;
  return last_ = got == 0 ? readStatus::endOfData : readStatus::truncated;
}

error inflatedStream::lastError() const {
  switch (last_) {
    case readStatus::complete:
      return {};
    case readStatus::endOfData:
      return newError(std::string(payloadEndOfData));
    case readStatus::truncated:
      return newError(std::string(payloadTruncated));
    case readStatus::corrupt:
      return errorf(payloadCorrupt, wrapError(std::string(payloadCompressedDataInvalid),
                                              newError(decoderMessage_)));
  }
  return {};
}

}  // namespace pel
