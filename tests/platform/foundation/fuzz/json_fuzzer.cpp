// Any bytes: reading never crashes, and what was read writes back to text that reads the same.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = platform::parseJSON(platform::ByteView(data, size));
  if (!parsed) return 0;
  for (auto style : {platform::JSONStyle::Compact, platform::JSONStyle::Pretty}) {
    auto written = platform::writeJSON(*parsed, style);
    if (!written) std::abort();  // everything read from JSON has a JSON form
    auto reread = platform::parseJSON(*written);
    if (!reread || !(*reread == *parsed)) std::abort();
  }
  return 0;
}
