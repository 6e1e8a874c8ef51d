/*
 * Reads and writes map block packets, whose header and payload are each checked by making their
 * CRC-32 come out at one fixed value. The writer gets the header there by appending four solved
 * bytes; the reader just recomputes and compares. The payload is copied as given, so a non-empty
 * one must already carry its own fix, or parseBlockPacket refuses the packet.
 */
#include "map/render/block_packet.hpp"

#include <utility>

#include "core/base/byte_reader.hpp"
#include "core/base/zlib_stream.hpp"

namespace {
uint32_t crc32Of(std::span<const uint8_t> bytes) { return crc32Update(0, bytes); }
}  // namespace

bool parseBlockPacket(std::span<const uint8_t> bytes, BlockPacket& packet) {
  if (bytes.size() < BlockPacket::kHeaderSize) return false;
  if (crc32Of(bytes.first(BlockPacket::kHeaderSize)) != BlockPacket::kCheckValue) return false;
  ByteReader reader(bytes);
  BlockPacket parsed;
  parsed.cityIndex = reader.u32();
  parsed.dataLevel = reader.u32();
  parsed.blockNumber = reader.u32();
  // The writer puts 0 in this word; its value is ignored here, though the header's CRC covers it.
  reader.skip(4);
  parsed.version = reader.u32();
  parsed.fileOffset = reader.u32();
  const uint32_t payloadLength = reader.u32();
  // Added in 64 bits so a huge length cannot wrap; surplus bytes at the end are refused too.
  if (uint64_t{payloadLength} + BlockPacket::kHeaderSize != bytes.size()) return false;
  // A view into bytes, not a copy: the buffer must outlive the packet.
  parsed.payload = bytes.subspan(BlockPacket::kHeaderSize);
  if (payloadLength != 0 && crc32Of(parsed.payload) != BlockPacket::kCheckValue) return false;
  // Assigned after the last check, so a failed parse leaves the caller's packet untouched.
  packet = parsed;
  return true;
}

void appendCrcFix(std::vector<uint8_t>& bytes, uint32_t target) {
  // CRC-32 is affine in the appended bits: crc(prefix + x) = crc(prefix + 0000) ^ L(x) with L
  // linear and invertible on 32 bits. Solve L(x) = wanted by Gaussian elimination; the system
  // always has a pivot in every column, since L is invertible.
  auto crcOf = [](const uint8_t* data, size_t length, uint32_t start) {
    return crc32Update(start, {data, length});
  };
  const uint32_t prefix = crcOf(bytes.data(), bytes.size(), 0);
  const uint8_t zeros[4] = {0, 0, 0, 0};
  const uint32_t base = crcOf(zeros, 4, prefix);
  const uint32_t zeroOnly = crcOf(zeros, 4, 0);
  uint32_t columns[32];
  for (int bit = 0; bit < 32; ++bit) {
    uint8_t probe[4] = {0, 0, 0, 0};
    // Bit 10 is value 4 in byte 1, the same low-byte-first order in which x is appended at the
    // end.
    probe[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
    // The XOR removes the constant part of the CRC, leaving L of this single bit. L does not
    // depend on the prefix, so starting from 0 will do.
    columns[bit] = crcOf(probe, 4, 0) ^ zeroOnly;
  }
  // Rows of the augmented system: for each output bit r, sum over input bits of column bit r.
  uint64_t rows[32];
  const uint32_t wanted = target ^ base;
  for (int r = 0; r < 32; ++r) {
    uint64_t row = 0;
    for (int bit = 0; bit < 32; ++bit) row |= uint64_t{(columns[bit] >> r) & 1u} << bit;
    // Bits 0 to 31 hold the coefficients, bit 32 the right-hand side, so one XOR updates both.
    rows[r] = row | uint64_t{(wanted >> r) & 1u} << 32;
  }
  for (int bit = 0; bit < 32; ++bit) {
    int found = bit;
    while (found < 32 && !((rows[found] >> bit) & 1)) ++found;
    if (found == 32) continue;
    std::swap(rows[bit], rows[found]);
    // Clearing the column above the pivot as well as below leaves each row with one unknown, so no
    // back-substitution is needed.
    for (int r = 0; r < 32; ++r) {
      if (r != bit && ((rows[r] >> bit) & 1)) rows[r] ^= rows[bit];
    }
  }
  uint32_t x = 0;
  for (int bit = 0; bit < 32; ++bit) x |= static_cast<uint32_t>((rows[bit] >> 32) & 1) << bit;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

std::vector<uint8_t> encodeBlockPacket(uint32_t cityIndex, uint32_t dataLevel, uint32_t blockNumber, uint32_t version,
                                       uint32_t fileOffset, std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  out.reserve(BlockPacket::kHeaderSize + payload.size());
  for (const uint32_t value : {cityIndex, dataLevel, blockNumber, 0u, version, fileOffset,
                               static_cast<uint32_t>(payload.size())}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  // Must come before the payload is added, since the header's check covers the header alone.
  appendCrcFix(out);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
