#include "map/render/block_packet.hpp"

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
  reader.skip(4);
  parsed.version = reader.u32();
  parsed.fileOffset = reader.u32();
  const uint32_t payloadLength = reader.u32();
  if (uint64_t{payloadLength} + BlockPacket::kHeaderSize != bytes.size()) return false;
  parsed.payload = bytes.subspan(BlockPacket::kHeaderSize);
  if (payloadLength != 0 && crc32Of(parsed.payload) != BlockPacket::kCheckValue) return false;
  packet = parsed;
  return true;
}
