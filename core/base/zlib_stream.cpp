#include "core/base/zlib_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kMaxZlibStep = std::numeric_limits<uInt>::max();
// Growing by half the input at a time is what sizes an inflate buffer; the floor only spares tiny
// inputs thousands of rounds.
constexpr size_t kMinGrowBytes = 16384;

int windowBitsOf(ZlibFormat format) {
  switch (format) {
    case ZlibFormat::Raw: return -MAX_WBITS;
    case ZlibFormat::Zlib: return MAX_WBITS;
    case ZlibFormat::Gzip: return MAX_WBITS + 16;
  }
  return MAX_WBITS;
}

}  // namespace

// zlib keeps a pointer back to its z_stream, so the stream lives at one address for its life.
struct ZlibStream::State {
  z_stream stream{};
  bool inflating = true;
  bool open = false;
  bool failed = false;

  ~State() {
    if (!open) return;
    if (inflating) {
      inflateEnd(&stream);
    } else {
      deflateEnd(&stream);
    }
  }
};

ZlibStream::ZlibStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZlibStream::ZlibStream(ZlibStream&&) noexcept = default;
ZlibStream& ZlibStream::operator=(ZlibStream&&) noexcept = default;
ZlibStream::~ZlibStream() = default;

ZlibStream ZlibStream::inflater(ZlibFormat format) {
  auto state = std::make_unique<State>();
  state->inflating = true;
  state->open = inflateInit2(&state->stream, windowBitsOf(format)) == Z_OK;
  return ZlibStream(std::move(state));
}

ZlibStream ZlibStream::deflater(ZlibFormat format, int level, int memoryLevel) {
  auto state = std::make_unique<State>();
  state->inflating = false;
  state->open = deflateInit2(&state->stream, level, Z_DEFLATED, windowBitsOf(format), memoryLevel,
                             Z_DEFAULT_STRATEGY) == Z_OK;
  return ZlibStream(std::move(state));
}

bool ZlibStream::ok() const { return state_ && state_->open && !state_->failed; }

ZlibResult ZlibStream::process(std::span<const uint8_t>& input, std::span<uint8_t>& output, bool finish) {
  if (!ok()) return ZlibResult::Error;
  z_stream& stream = state_->stream;
  for (;;) {
    const size_t inPiece = std::min(input.size(), kMaxZlibStep);
    const size_t outPiece = std::min(output.size(), kMaxZlibStep);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = uInt(inPiece);
    stream.next_out = output.data();
    stream.avail_out = uInt(outPiece);
    const int flush = finish && inPiece == input.size() ? Z_FINISH : Z_NO_FLUSH;
    const int status = state_->inflating ? inflate(&stream, flush) : deflate(&stream, flush);
    input = input.subspan(inPiece - stream.avail_in);
    output = output.subspan(outPiece - stream.avail_out);
    if (status == Z_STREAM_END) return ZlibResult::End;
    // No progress was possible: out of input or out of room.
    if (status == Z_BUF_ERROR) return ZlibResult::More;
    if (status != Z_OK) {
      state_->failed = true;
      return ZlibResult::Error;
    }
    if (output.empty()) return ZlibResult::More;
    // A finishing deflater still has output to flush even when its input is used up.
    if (input.empty() && (state_->inflating || !finish)) return ZlibResult::More;
  }
}

std::optional<std::vector<uint8_t>> inflateAll(std::span<const uint8_t> bytes, ZlibFormat format,
                                               size_t maxOutputBytes) {
  if (bytes.empty()) return std::vector<uint8_t>();
  ZlibStream stream = ZlibStream::inflater(format);
  if (!stream.ok()) return std::nullopt;
  const size_t half = bytes.size() / 2;
  const size_t grow = std::max(half, kMinGrowBytes);
  // One byte past the cap is room enough to learn that the cap was passed.
  const size_t limit = maxOutputBytes == std::numeric_limits<size_t>::max() ? maxOutputBytes : maxOutputBytes + 1;
  std::vector<uint8_t> output(std::min(bytes.size() + half, limit));
  size_t produced = 0;
  for (;;) {
    if (produced == output.size()) {
      if (produced > maxOutputBytes || output.size() == limit) return std::nullopt;
      output.resize(output.size() + std::min(grow, limit - output.size()));
    }
    std::span<uint8_t> room(output.data() + produced, output.size() - produced);
    const size_t offered = room.size();
    const ZlibResult result = stream.process(bytes, room);
    produced += offered - room.size();
    if (produced > maxOutputBytes || result == ZlibResult::Error) return std::nullopt;
    if (result == ZlibResult::End) break;
    // Room was left, so the input ran out before the stream ended.
    if (!room.empty()) return std::nullopt;
  }
  output.resize(produced);
  return output;
}

std::optional<std::vector<uint8_t>> deflateAll(std::span<const uint8_t> bytes, ZlibFormat format, int level,
                                               int memoryLevel) {
  ZlibStream stream = ZlibStream::deflater(format, level, memoryLevel);
  if (!stream.ok()) return std::nullopt;
  std::vector<uint8_t> output(std::max(bytes.size() / 2, kMinGrowBytes));
  size_t produced = 0;
  for (;;) {
    if (produced == output.size()) output.resize(output.size() + std::max(output.size() / 2, kMinGrowBytes));
    std::span<uint8_t> room(output.data() + produced, output.size() - produced);
    const size_t offered = room.size();
    const ZlibResult result = stream.process(bytes, room, true);
    produced += offered - room.size();
    if (result == ZlibResult::Error) return std::nullopt;
    if (result == ZlibResult::End) break;
    // A finishing deflater only stops short of the end when it is out of room.
    if (!room.empty()) return std::nullopt;
  }
  output.resize(produced);
  return output;
}

uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
  uLong value = crc;
  while (!bytes.empty()) {
    const size_t piece = std::min(bytes.size(), kMaxZlibStep);
    value = crc32(value, bytes.data(), uInt(piece));
    bytes = bytes.subspan(piece);
  }
  return uint32_t(value);
}
