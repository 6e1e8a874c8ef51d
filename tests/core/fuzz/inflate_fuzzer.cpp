// Arbitrary bytes as a compressed server payload. Inflating never passes its output cap and
// either gives everything or nothing; whatever comes out, and the input itself, deflate and
// inflate back to the same bytes.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>

#include "core/nsdata_gzip.hpp"

namespace {

// Small enough that the fuzzer reaches the cap with short inputs.
constexpr size_t kOutputCap = 1 << 20;

void checkRoundTrip(std::span<const uint8_t> bytes) {
  const auto packed = deflateValue(bytes);
  if (!packed) std::abort();
  const auto unpacked = inflateValue(*packed, bytes.size());
  if (!unpacked || !std::equal(unpacked->begin(), unpacked->end(), bytes.begin(), bytes.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto inflated = inflateValue(input, kOutputCap);
  if (inflated) {
    if (inflated->size() > kOutputCap) std::abort();
    checkRoundTrip(*inflated);
  }
  checkRoundTrip(input);
  if (!deflateValue2(input)) std::abort();
  return 0;
}
