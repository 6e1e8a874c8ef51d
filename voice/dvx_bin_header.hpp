#pragma once
// The 128-byte binary header that starts the body of every speech-server request:
//   0      0x10, 0x02
//   2      session id, 32 bytes zero-filled     34  token, 32 bytes zero-filled
//   66     source, 16 bytes zero-filled         82  packet sequence, u32 big-endian
//   86     command, u16 big-endian              88  user number, u64 little-endian
//   96     32 zero bytes
// Texts longer than their field are cut. Plain values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"

inline constexpr size_t kBinHeaderSize = 128;

enum DVXCommand : uint16_t {
  DVXCommandVoicePacket = 0,
  DVXCommandStartSession = 10,  // also a new token
  DVXCommandServerTime = 11,
};

struct binHeaderStruct {
  std::string sessionID;
  std::string token;
  std::string source;
  uint32_t packageSeq = 0;
  uint16_t command = 0;
  uint64_t kxNumber = 0;
};

// Appends the header's 128 bytes.
void appendBinHeader(const binHeaderStruct& header, platform::Data& out);
// The header at the start of a body (texts up to their first zero byte); nothing when the body
// is shorter than a header or its first two bytes are not 0x10 0x02.
std::optional<binHeaderStruct> parseBinHeader(platform::ByteView body);
