/*
 * Scans the text once, adding one entry for each UTF-16 unit and a last one for the end: "地a"
 * gives 0, 3, 4.
 */
#include "platform/graphics/utf16_offsets.hpp"

namespace platform::detail {

std::vector<size_t> utf16ToByteOffsets(std::string_view s) {
  std::vector<size_t> offsets;
  offsets.reserve(s.size() + 1);
  size_t i = 0;
  while (i < s.size()) {
    auto byte = static_cast<unsigned char>(s[i]);
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 1;
    // A sequence cut off by the end counts byte by byte, so no offset passes the end.
    if (i + length > s.size()) length = 1;
    offsets.push_back(i);
    if (length == 4) offsets.push_back(i);  // the second unit of a surrogate pair
    i += length;
  }
  offsets.push_back(s.size());
  return offsets;
}

}  // namespace platform::detail
