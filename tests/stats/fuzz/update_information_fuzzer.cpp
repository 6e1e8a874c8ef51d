// Feeds arbitrary bytes to the update information's reading, as the update check does: GB18030
// text first (bad bytes are refused), then the "{upgrade:" fix-up and the JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/foundation/text_encoding.hpp"
#include "stats/software_version_manager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = platform::decodeText(std::span(data, size), platform::TextEncoding::GB18030);
  if (!text.ok()) return 0;
  const auto answer = parseUpdateInformation(std::move(text).value());
  if (answer && !answer->isDictionary()) std::abort();
  return 0;
}
