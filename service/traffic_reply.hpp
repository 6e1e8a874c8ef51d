#pragma once
// The real-time traffic reply, before compression: two bytes the app does not read, a six-
// character stamp that the app sends back as "prev" in its next partial request, a u16 item
// count, then items. An item is a u16 road id, a byte (bit 7: the id space, bits 5..6: the
// congestion state, bits 0..4: the count of further ids) and that many further u16 ids, all of
// one state. Ids with bit 7 set name state entry id; without it, entry id + 10,000.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct RoadState {
  uint32_t roadId = 0;
  uint8_t state = 0;  // 0 free, 1 slow, 2 jammed, 3 no data
};

// Roads whose id no state entry can hold (75,536 and above) are left out.
std::vector<uint8_t> encodeTrafficReply(std::string_view stamp, std::span<const RoadState> roads);
