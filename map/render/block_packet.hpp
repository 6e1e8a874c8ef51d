#pragma once
// A block as the server sends it: a 32-byte header whose CRC-32 is all ones, then the
// compressed payload, whose CRC-32 (when it has one) is all ones too. Parsing checks untrusted
// bytes against their length; stateless, any thread.
#include <cstdint>
#include <span>
#include <vector>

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

// Appends the four bytes that bring the CRC-32 of bytes to target: how a server closes a packet's
// header and its payload so that both checks above hold.
void appendCrcFix(std::vector<uint8_t>& bytes, uint32_t target = BlockPacket::kCheckValue);

// A packet of one block with both check values set. The payload goes out as it is stored in a
// city file, already closed by its own four check bytes (an empty block has none).
std::vector<uint8_t> encodeBlockPacket(uint32_t cityIndex, uint32_t dataLevel, uint32_t blockNumber, uint32_t version,
                                       uint32_t fileOffset, std::span<const uint8_t> payload);
