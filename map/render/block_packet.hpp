#pragma once

#include <cstdint>
#include <span>

// A block as the server sends it: a 32-byte header whose CRC-32 is all ones, then the
// compressed payload, whose CRC-32 (when it has one) is all ones too.
struct BlockPacket {
  static constexpr size_t kHeaderSize = 32;
  static constexpr uint32_t kCheckValue = 0xFFFFFFFFu;

  uint32_t cityIndex = 0;
  uint32_t dataLevel = 0;
  uint32_t blockNumber = 0;
  uint32_t version = 0;
  uint32_t fileOffset = 0;
  std::span<const uint8_t> payload;
};

// Checks the framing and both check values; indices are checked by the data manager.
bool parseBlockPacket(std::span<const uint8_t> bytes, BlockPacket& packet);
