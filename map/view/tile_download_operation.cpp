/*
 * Fetches one tile with a blocking request and hands the result to the delegate. main runs the
 * request, acceptReply picks the check by what the URL contains, and composeQuarterTiles joins
 * four-part replies into one picture. Each stage signals failure with an empty optional, which
 * deliver passes on as null.
 */
#include "map/view/tile_download_operation.hpp"

#include <array>

#include "core/answer_limits.hpp"
#include "core/data_traffic_meter.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/network_activity_indicator.hpp"
#include "platform/net/url_connection.hpp"

namespace {

constexpr size_t kQuarterHeaderBytes = 20;
constexpr int kQuarterPixels = 256;
constexpr double kComposedJpegQuality = 0.5;

// Assembled byte by byte, so neither alignment nor the host's byte order matters; 04 00 00 00
// reads as 4. The caller must have checked that four bytes are there.
uint32_t readLittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

TileDownloadOperation::TileDownloadOperation(const char* urlString) : urlString_(urlString ? urlString : "") {}

std::optional<platform::Data> TileDownloadOperation::composeQuarterTiles(platform::ByteView reply) {
  if (reply.size() < kQuarterHeaderBytes || readLittleEndian32(reply.data()) != 4) return std::nullopt;
  std::array<uint64_t, 4> lengths{};
  // Summed in 64 bits so that four large lengths can't wrap round. Lengths 100, 200, 300 and 400
  // need a reply of exactly 1020 bytes; this match keeps every subspan below inside the reply.
  uint64_t total = kQuarterHeaderBytes;
  for (size_t i = 0; i < 4; ++i) {
    lengths[i] = readLittleEndian32(reply.data() + 4 + 4 * i);
    total += lengths[i];
  }
  if (total != reply.size()) return std::nullopt;
  std::array<std::shared_ptr<const platform::Image>, 4> images;
  size_t offset = kQuarterHeaderBytes;
  for (size_t i = 0; i < 4; ++i) {
    images[i] = platform::Image::fromData(reply.subspan(offset, lengths[i]));
    if (!images[i]) return std::nullopt;
    offset += lengths[i];
  }
  auto context = platform::BitmapContext::createWithPixels(2 * kQuarterPixels, 2 * kQuarterPixels,
                                                           platform::BitmapFormat::RGB);
  if (!context) return std::nullopt;
  // Images 1 and 2 are the southern quarters, 3 and 4 the northern ones (y grows downward here).
  const double q = kQuarterPixels;
  const std::array<platform::Point, 4> origins = {platform::Point{0, q}, {q, q}, {0, 0}, {q, 0}};
  for (size_t i = 0; i < 4; ++i) {
    context->drawImage(*images[i]->withScale(1.0), platform::Rect{origins[i].x, origins[i].y, q, q});
  }
  auto jpeg = context->makeImage()->jpegData(kComposedJpegQuality);
  if (!jpeg || jpeg->empty()) return std::nullopt;
  return jpeg;
}

std::optional<platform::Data> TileDownloadOperation::acceptReply(const std::string& url, platform::Data reply) {
  // Tested before the empty check, since an empty reply already fails the header size test there.
  if (url.find("dt=tile") != std::string::npos) return composeQuarterTiles(reply);
  if (reply.empty()) return std::nullopt;
  // A satellite tile is stored as it came: it must be an image.
  if (url.find("sateTiles/") != std::string::npos && !platform::Image::fromData(reply)) return std::nullopt;
  return reply;
}

void TileDownloadOperation::deliver(const platform::Data* data) {
  // Loaded once, so the null test and the call use the same pointer.
  if (TileDownloadOperationDelegate* delegate = delegate_.load()) delegate->operationDidFinishWithData(*this, data);
}

void TileDownloadOperation::main() {
  // Cancelled before it starts, the operation ends without telling the delegate; cancelled later,
  // it still delivers null.
  if (isCancelled()) return;
  auto& activity = platform::NetworkActivityIndicator::shared();
  activity.beginActivity();
  platform::URLRequest request(urlString_);
  request.setValue(kUserAgent, "User-Agent");
  request.setTimeoutInterval(kTimeoutSeconds);
  auto answer = platform::URLConnection::sendSynchronousRequest(
      request, [this] { return isCancelled(); }, kGVMaximumTileBytes);
  std::optional<platform::Data> data;
  if (!isCancelled() && answer.ok()) {
    const int status = answer->response.statusCode();
    // A refusal's body (an error page) is no tile.
    if (status >= 200 && status < 300) data = acceptReply(urlString_, std::move(answer->data));
  }
  if (data && !data->empty()) {
    // The pointer is to a local, so the delegate must copy what it wants to keep after the call.
    deliver(&*data);
    // Capped before narrowing, so a huge size can't turn negative.
    bookUsedDataTraffic(static_cast<int32_t>(std::min<size_t>(data->size(), INT32_MAX)));
  } else {
    deliver(nullptr);
  }
  activity.endActivity();
}
