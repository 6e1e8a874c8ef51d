/*
 * Packs road states into the binary traffic reply in one pass, joining neighbouring roads of equal
 * state and id space into one item. The input order is kept, so how well it packs depends on how
 * the caller sorts the roads.
 */
#include "service/traffic_reply.hpp"

#include <algorithm>

namespace {

constexpr uint32_t kStateEntries = 75536;
constexpr uint32_t kSecondSpaceOffset = 10000;
constexpr uint32_t kMaxIdsPerItem = 32;  // the first id and up to 31 more

struct WireId {
  uint16_t id = 0;
  bool firstSpace = true;  // bit 7 set
};

WireId wireIdOf(uint32_t roadId) {
  // Id 65535 stays as it is; 65536 becomes 55536 in the second space, whose last id, 75535, just
  // fits as 65535.
  if (roadId <= 0xFFFF) return {static_cast<uint16_t>(roadId), true};
  return {static_cast<uint16_t>(roadId - kSecondSpaceOffset), false};
}

void putU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::vector<uint8_t> encodeTrafficReply(std::string_view stamp, std::span<const RoadState> roads) {
  std::vector<uint8_t> out = {0, 0};
  for (size_t i = 0; i < 6; ++i) out.push_back(i < stamp.size() ? static_cast<uint8_t>(stamp[i]) : '0');
  putU16(out, 0);  // the item count, filled in below
  uint32_t items = 0;
  size_t i = 0;
  // The count field is 16 bits wide, so roads beyond 65,535 items are dropped.
  while (i < roads.size() && items < 0xFFFF) {
    if (roads[i].roadId >= kStateEntries) {
      ++i;
      continue;
    }
    const WireId first = wireIdOf(roads[i].roadId);
    const uint8_t state = std::min<uint8_t>(roads[i].state, 3);
    // Following roads of the same state and id space ride in the same item.
    std::vector<uint16_t> more;
    size_t j = i + 1;
    for (; j < roads.size() && more.size() + 1 < kMaxIdsPerItem; ++j) {
      // An id that cannot be sent is passed over without ending the item.
      if (roads[j].roadId >= kStateEntries) continue;
      const WireId next = wireIdOf(roads[j].roadId);
      if (next.firstSpace != first.firstSpace || std::min<uint8_t>(roads[j].state, 3) != state) break;
      more.push_back(next.id);
    }
    putU16(out, first.id);
    // First space, state 2 and three further ids give 0x80 | 0x40 | 3 = 0xC3. The limit of 31
    // further ids keeps the count out of the state bits.
    out.push_back(static_cast<uint8_t>((first.firstSpace ? 0x80 : 0) | state << 5 | more.size()));
    for (const uint16_t id : more) putU16(out, id);
    ++items;
    i = j;
  }
  // The count sits at offset 8, after the two leading bytes and the six stamp characters.
  out[8] = static_cast<uint8_t>(items);
  out[9] = static_cast<uint8_t>(items >> 8);
  return out;
}
