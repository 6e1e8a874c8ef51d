/*
 * Builds and takes apart the frames of both directions, with the length and marker checks around
 * the sealed body. The client side builds a request and keeps its body key, then reads the reply
 * prefix and unseals the rest with that key. The server side takes the key out of the request and
 * seals its reply with it, so a reply carries no key.
 */
#include "loginsdk/quvok_frame.hpp"

#include <limits>

namespace loginsdk {
namespace {
constexpr size_t kMaximumFrameLength = std::numeric_limits<uint16_t>::max();
}

std::optional<Data> buildRequestFrame(const QuvokPkgHead& head, ByteView body, QuvokKey& bodyKey) {
  if (!random_key_bytes(bodyKey)) return std::nullopt;
  Data sealed;
  if (!quvok_seal(body, bodyKey, sealed)) return std::nullopt;
  const size_t total = sealed.size() + kQuvokRequestOverhead;
  // Sealing stops at 10240 bytes, so a request reaches 10285 at most; this test keeps the cast
  // below from losing bits should that limit grow.
  if (total > kMaximumFrameLength) return std::nullopt;
  Data frame;
  frame.reserve(1000);
  put_u8(frame, kQuvokSTX);
  put_u16_be(frame, static_cast<uint16_t>(total));
  head.encode(frame);
  put_bytes(frame, bodyKey);
  put_bytes(frame, sealed);
  put_u8(frame, kQuvokETX);
  return frame;
}

std::optional<size_t> readReplyPrefix(ByteView prefix, QuvokServerPkgHead& head) {
  if (prefix.size() != kQuvokReplyPrefixLength || prefix[0] != kQuvokSTX) return std::nullopt;
  const uint8_t* cursor = prefix.data() + 1;
  // 15 bytes follow the STX: two of length and the 13 of the head.
  int32_t left = countOf(prefix) - 1;
  uint16_t total = 0;
  if (read_u16_be(cursor, left, total) != 0 || head.decode(cursor, left) != 0) return std::nullopt;
  // The smallest total is 17 + 16 = 33, which leaves 17 bytes to read: a 16-byte sealed body and
  // the ETX. This also keeps the subtraction from wrapping.
  if (total < kQuvokReplyOverhead + kQuvokMinimumSealedLength) return std::nullopt;
  return total - kQuvokReplyPrefixLength;
}

std::optional<Data> unsealReplyRest(ByteView rest, const QuvokKey& bodyKey) {
  if (rest.empty() || rest.back() != kQuvokETX) return std::nullopt;
  return quvok_unseal(rest.first(rest.size() - 1), bodyKey);
}

std::optional<size_t> readRequestPrefix(ByteView prefix) {
  if (prefix.size() != 3 || prefix[0] != kQuvokSTX) return std::nullopt;
  const size_t total = (size_t{prefix[1]} << 8) | prefix[2];
  if (total < kQuvokRequestOverhead + kQuvokMinimumSealedLength) return std::nullopt;
  return total - 3;
}

std::optional<QuvokRequestFrame> parseRequestFrame(ByteView frame) {
  // At least 61 bytes, so the fixed offsets below, the head and the unchecked copy of the 16 key
  // bytes all stay inside the frame.
  if (frame.size() < kQuvokRequestOverhead + kQuvokMinimumSealedLength) return std::nullopt;
  if (frame.front() != kQuvokSTX || frame.back() != kQuvokETX) return std::nullopt;
  const size_t total = (size_t{frame[1]} << 8) | frame[2];
  // The view must hold exactly one frame; trailing bytes are refused.
  if (total != frame.size()) return std::nullopt;
  QuvokRequestFrame request;
  const uint8_t* cursor = frame.data() + 3;
  // Leaves out the STX, the two length bytes and the ETX.
  int32_t left = countOf(frame) - 4;
  if (request.head.decodeClientHead(cursor, left) != 0) return std::nullopt;
  std::copy(cursor, cursor + request.bodyKey.size(), request.bodyKey.begin());
  cursor += request.bodyKey.size();
  const ByteView sealed(cursor, frame.data() + frame.size() - 1);
  auto body = quvok_unseal(sealed, request.bodyKey);
  if (!body) return std::nullopt;
  request.body = std::move(*body);
  return request;
}

std::optional<Data> buildReplyFrame(const QuvokServerPkgHead& head, ByteView body, const QuvokKey& bodyKey) {
  Data sealed;
  if (!quvok_seal(body, bodyKey, sealed)) return std::nullopt;
  const size_t total = sealed.size() + kQuvokReplyOverhead;
  if (total > kMaximumFrameLength) return std::nullopt;
  Data frame;
  put_u8(frame, kQuvokSTX);
  put_u16_be(frame, static_cast<uint16_t>(total));
  head.encode(frame);
  put_bytes(frame, sealed);
  put_u8(frame, kQuvokETX);
  return frame;
}

}  // namespace loginsdk
