#pragma once
// Byte data as the product passes it around.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

using Data = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }
inline std::string_view stringView(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace platform
