// The speech reply splitter and the result reader over arbitrary bytes, fed in reads of the sizes
// the first byte picks: never a crash, never more carried over than the bounds allow, and every
// body within its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "voice/dvx_http_protocol.hpp"
#include "voice/dvx_http_texts.hpp"
#include "voice/dvx_reply_splitter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t readSize = 1 + data[0] % 64;
  DVXReplySplitter splitter;
  std::vector<platform::Data> bodies;
  for (size_t at = 1; at < size; at += readSize) {
    const size_t n = std::min(readSize, size - at);
    if (!splitter.split(platform::ByteView(data + at, n), bodies)) break;
    if (splitter.carriedBytes() > DVXReplySplitter::kMaximumReplyHeader + DVXReplySplitter::kMaximumReplyBody + 4 + 64) {
      std::abort();
    }
  }
  for (const platform::Data& body : bodies) {
    if (body.size() > DVXReplySplitter::kMaximumReplyBody) std::abort();
    if (const auto reply = DVXHttpProtocol::parseResponseToDictionary(body)) assembleResult((*reply)["res"]);
  }
  return 0;
}
