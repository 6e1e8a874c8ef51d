#pragma once
// Mapping between UTF-16 unit positions (how the screens count characters) and byte offsets in
// UTF-8 text (how Pango counts).
#include <string_view>
#include <vector>

namespace platform::detail {

// Byte offset of every UTF-16 position 0…length (inclusive); a position inside a surrogate
// pair maps to the start of its character. Malformed bytes count as one unit each.
std::vector<size_t> utf16ToByteOffsets(std::string_view utf8);

}  // namespace platform::detail
