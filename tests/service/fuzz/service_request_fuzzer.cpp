// Feeds arbitrary request targets to the map service over the sample city: every handler must
// answer (with an error for anything malformed) without reading past what it was given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "service/map_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<MapService> service = [] {
    std::string error;
    return MapService::load(std::string(VURN_SOURCE_DIR) + "/resources/map/", error);
  }();
  if (!service) return 0;
  std::string target(reinterpret_cast<const char*>(data), size);
  if (target.empty() || target.front() != '/') target.insert(0, "/");
  service->answer(target, 1797207300);
  return 0;
}
