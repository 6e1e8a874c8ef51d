/*
 * Answers a map block query: the query text becomes three numbers, the numbers become a stored
 * block, and the block becomes a packet. Input errors are settled before the map data is touched,
 * and every lookup status then maps to one kind of answer.
 */
#include "service/map_block_handler.hpp"

#include <cstdint>
#include <limits>

#include "map/render/block_packet.hpp"

namespace {

// A missing key and a text that parseDecimal rejects both come back as nullopt, so the caller
// needs one test. The int32_t limit keeps accepted values within uint32_t.
std::optional<int64_t> numberOf(const ServiceRequest& request, std::string_view key) {
  const std::string* text = request.value(key);
  if (!text) return std::nullopt;
  return parseDecimal(*text, 0, std::numeric_limits<int32_t>::max());
}

}  // namespace

ServiceAnswer answerMapBlock(const ServiceMapData& data, const ServiceRequest& request) {
  const std::string* format = request.value("df");
  if (!format || *format != "1") return ServiceAnswer::badRequest("df must be 1");
  const auto city = numberOf(request, "idx");
  const auto level = numberOf(request, "lv");
  const auto block = numberOf(request, "bn");
  if (!city || !level || !block) return ServiceAnswer::badRequest("idx, lv and bn must be non-negative numbers");
  ServiceMapData::StoredBlock stored;
  const auto status = data.block(*city, *level, *block, stored);
  switch (status) {
    case ServiceMapData::BlockStatus::Found:
      // The casts lose nothing because numberOf bounded all three values.
      return ServiceAnswer::ok("application/octet-stream",
                               encodeBlockPacket(static_cast<uint32_t>(*city), static_cast<uint32_t>(*level),
                                                 static_cast<uint32_t>(*block), stored.version, stored.fileOffset,
                                                 stored.payload));
    case ServiceMapData::BlockStatus::NoSuchCity:
    case ServiceMapData::BlockStatus::NoSuchLevel:
    case ServiceMapData::BlockStatus::NoSuchBlock:
      return ServiceAnswer::badRequest(describe(status));
    case ServiceMapData::BlockStatus::Absent:
    case ServiceMapData::BlockStatus::NoCityFile:
      return ServiceAnswer::notFound(describe(status));
    case ServiceMapData::BlockStatus::Damaged:
      return ServiceAnswer::dataError(describe(status));
  }
  // Reached only when the status matches none of the cases above.
  return ServiceAnswer::dataError("unknown block status");
}
