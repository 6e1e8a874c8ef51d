#pragma once
// Login frames in both directions.
//
// Request: STX 0x02, u16 total length (sealed body + 45), the 25-byte client head, the 16-byte
// body key in clear, the body sealed with that key, ETX 0x03.
// Reply: STX 0x02, u16 total length, the 13-byte server head, the sealed body, ETX 0x03. A reply
// is read in two steps: its first 16 bytes, then the total length - 16 bytes that remain.
//
// Every length is checked against the bytes there; a frame that breaks any rule is a bad packet.
#include <optional>

#include "loginsdk/quvok_crypto.hpp"
#include "loginsdk/quvok_pkg_head.hpp"

namespace loginsdk {

inline constexpr uint8_t kQuvokSTX = 0x02;
inline constexpr uint8_t kQuvokETX = 0x03;
inline constexpr size_t kQuvokReplyPrefixLength = 16;
inline constexpr size_t kQuvokRequestOverhead = 1 + 2 + QuvokPkgHead::kClientHeadLength + 16 + 1;
inline constexpr size_t kQuvokReplyOverhead = 1 + 2 + QuvokPkgHead::kServerHeadLength + 1;
// The shortest sealed body there is.
inline constexpr size_t kQuvokMinimumSealedLength = 16;

// Frames a plain request body under a fresh body key (written to `bodyKey`). Nothing when no
// random key could be drawn or the frame would not fit its length field.
std::optional<Data> buildRequestFrame(const QuvokPkgHead& head, ByteView body, QuvokKey& bodyKey);

// Reads the first 16 bytes of a reply: the count of bytes still to read, or nothing for a bad
// packet (no STX, or a total length that leaves no room for a head, a sealed body and the ETX).
std::optional<size_t> readReplyPrefix(ByteView prefix, QuvokServerPkgHead& head);
// Checks the ETX of the rest of a reply and unseals the body before it.
std::optional<Data> unsealReplyRest(ByteView rest, const QuvokKey& bodyKey);

// The server's side: a whole request frame read into its head, body key and plain body.
struct QuvokRequestFrame {
  QuvokPkgHead head;
  QuvokKey bodyKey{};
  Data body;
};
// Reads the 3-byte start of a request: the count of bytes still to read, or nothing.
std::optional<size_t> readRequestPrefix(ByteView prefix);
std::optional<QuvokRequestFrame> parseRequestFrame(ByteView frame);
std::optional<Data> buildReplyFrame(const QuvokServerPkgHead& head, ByteView body, const QuvokKey& bodyKey);

}  // namespace loginsdk
