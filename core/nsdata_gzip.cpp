#include "core/nsdata_gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kDeflateGrowBytes = 16384;
// Growing by half the input at a time is what sizes the buffer; the floor only spares tiny inputs
// thousands of rounds.
constexpr size_t kInflateMinGrowBytes = 16384;
constexpr size_t kMaxZlibStep = std::numeric_limits<uInt>::max();

class ZStream {
 public:
  enum class Kind { Inflate, Deflate };
  explicit ZStream(Kind kind) : kind_(kind) {}
  ~ZStream() {
    if (open_) end();
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;

  bool openInflate(int windowBits) { return open_ = inflateInit2(&stream_, windowBits) == Z_OK; }
  bool openDeflate(int windowBits) {
    return open_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8,
                                Z_DEFAULT_STRATEGY) == Z_OK;
  }
  // Ends the stream; false when zlib reports an error on ending.
  bool end() {
    open_ = false;
    return (kind_ == Kind::Inflate ? inflateEnd(&stream_) : deflateEnd(&stream_)) == Z_OK;
  }
  z_stream* operator->() { return &stream_; }
  z_stream* get() { return &stream_; }

 private:
  Kind kind_;
  z_stream stream_{};
  bool open_ = false;
};

std::optional<platform::Data> deflateWith(std::span<const uint8_t> bytes, int windowBits) {
  if (bytes.empty()) return platform::Data();
  if (bytes.size() > kMaxZlibStep) return std::nullopt;
  ZStream stream(ZStream::Kind::Deflate);
  if (!stream.openDeflate(windowBits)) return std::nullopt;
  stream->next_in = const_cast<Bytef*>(bytes.data());
  stream->avail_in = uInt(bytes.size());
  platform::Data output(kDeflateGrowBytes);
  size_t produced = 0;
  int status = Z_OK;
  do {
    if (produced == output.size()) output.resize(output.size() + kDeflateGrowBytes);
    stream->next_out = output.data() + produced;
    stream->avail_out = uInt(output.size() - produced);
    status = deflate(stream.get(), Z_FINISH);
    produced = output.size() - stream->avail_out;
    if (status == Z_STREAM_ERROR) return std::nullopt;
  } while (status != Z_STREAM_END);
  if (!stream.end()) return std::nullopt;
  output.resize(produced);
  return output;
}

}  // namespace

std::optional<platform::Data> inflateValue(std::span<const uint8_t> bytes, size_t maxOutputBytes) {
  if (bytes.empty()) return platform::Data();
  if (bytes.size() > kMaxZlibStep) return std::nullopt;
  const size_t half = bytes.size() / 2;
  const size_t grow = std::max(half, kInflateMinGrowBytes);
  ZStream stream(ZStream::Kind::Inflate);
  if (!stream.openInflate(MAX_WBITS)) return std::nullopt;
  stream->next_in = const_cast<Bytef*>(bytes.data());
  stream->avail_in = uInt(bytes.size());
  platform::Data output(std::min(bytes.size() + half, maxOutputBytes + 1));
  size_t produced = 0;
  for (;;) {
    if (produced == output.size()) {
      // One byte past the cap is room enough to learn that the cap was passed.
      if (produced > maxOutputBytes) return std::nullopt;
      output.resize(std::min(output.size() + grow, maxOutputBytes + 1));
    }
    stream->next_out = output.data() + produced;
    stream->avail_out = uInt(std::min(output.size() - produced, kMaxZlibStep));
    const uInt offered = stream->avail_out;
    const int status = inflate(stream.get(), Z_SYNC_FLUSH);
    produced += offered - stream->avail_out;
    if (produced > maxOutputBytes) return std::nullopt;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) return std::nullopt;
  }
  if (!stream.end()) return std::nullopt;
  output.resize(produced);
  return output;
}

std::optional<platform::Data> deflateValue(std::span<const uint8_t> bytes) {
  return deflateWith(bytes, MAX_WBITS);
}

std::optional<platform::Data> deflateValue2(std::span<const uint8_t> bytes) {
  return deflateWith(bytes, MAX_WBITS + 16);
}
