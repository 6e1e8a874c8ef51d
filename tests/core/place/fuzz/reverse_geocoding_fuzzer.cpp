// Reverse-geocoding answers from the network: any bytes give a place or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/place/gv_reverse_geo_coder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto place = GVReverseGeoCoder::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (place) (void)place->name();
  return 0;
}
