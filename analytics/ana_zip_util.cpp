/*
 * Turns byte buffers into gzip streams and back through zlib. Both directions run the same loop:
 * the output buffer grows by a fixed step whenever it is full, zlib continues behind the bytes
 * already written, and the buffer is finally cut to the length produced. Only a stream that
 * reached Z_STREAM_END counts as a result.
 */
#include "analytics/ana_zip_util.hpp"

#include <zlib.h>

#include "analytics/ana_log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

// 15 is zlib's largest window; adding 16 asks for a gzip wrapper, adding 32 for detecting zlib or
// gzip on reading.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kAutoHeaderWindowBits = 15 + 32;

}  // namespace

std::shared_ptr<AnaZip> AnaZipUtil::getAnaZipUtil(int zipAlg) {
  if (zipAlg != kZipAlgGzip) {
    AnaLog::line("ERROR: unsupported zip type");
    return nullptr;
  }
  static platform::NeverDestroyed<std::shared_ptr<AnaZip>> gzip(std::make_shared<GZipAnaZipUtil>());
  return *gzip;
}

std::optional<platform::Data> GZipAnaZipUtil::zip(platform::ByteView data) {
  if (data.empty()) return platform::Data();
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  // Half the input, but at least 64 bytes: 1000 bytes of input give a step of 500, 100 bytes give
  // 64.
  const size_t step = std::max<size_t>(data.size() / 2, 64);
  platform::Data out(step);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.total_out >= out.size()) out.resize(out.size() + step);
    // Set again on each round, because resize may have moved the buffer.
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    // With Z_FINISH, Z_OK means the output space ran out and another round is needed.
    result = deflate(&stream, Z_FINISH);
  }
  const size_t produced = stream.total_out;
  // The End call stands first so that zlib's state is released on failure too.
  if (deflateEnd(&stream) != Z_OK || result != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}

std::optional<platform::Data> GZipAnaZipUtil::unzip(platform::ByteView data) {
  if (data.empty()) return platform::Data();
  z_stream stream{};
  if (inflateInit2(&stream, kAutoHeaderWindowBits) != Z_OK) return std::nullopt;
  const size_t step = std::max<size_t>(data.size() / 2, 64);
  platform::Data out(data.size() + step);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  // Z_OK means progress; a truncated stream ends in Z_BUF_ERROR once its input is used up.
  int result = Z_OK;
  while (result == Z_OK) {
    if (stream.total_out >= out.size()) {
      // Tested only when a full buffer would have to grow. Leaving with Z_OK makes the check after
      // the loop reject the stream.
      if (out.size() > kMaxInflatedSize) break;
      out.resize(out.size() + step);
    }
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    result = inflate(&stream, Z_NO_FLUSH);
  }
  const size_t produced = stream.total_out;
  if (inflateEnd(&stream) != Z_OK || result != Z_STREAM_END) return std::nullopt;
  out.resize(produced);
  return out;
}
