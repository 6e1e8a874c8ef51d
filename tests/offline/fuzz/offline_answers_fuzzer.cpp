// What the offline maps take from outside, chosen by the first byte: a "Content-Range" value,
// the update answer, the compressed city table and the city-table archive read at start. Any
// bytes are refused or taken, never a crash or a read outside them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "offline/city_data.hpp"
#include "offline/offline_map_data_downloader.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/property_list.hpp"

namespace fs = std::filesystem;

namespace {

OfflineMapDataManager& manager() {
  static OfflineMapDataManager* instance = [] {
    std::string pattern = (fs::temp_directory_path() / "offline-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path root(pattern);
    for (const char* name : {"download", "data", "user"}) fs::create_directories(root / name);
    return new OfflineMapDataManager(
        {(root / "download").string(), (root / "data").string(), (root / "user").string()});
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const platform::ByteView rest(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 4) {
    case 0:
      if (const auto range = parseContentRange(text); range && !(range->first <= range->last && range->last < range->total)) {
        std::abort();
      }
      break;
    case 1: manager().updateCityData(text); break;
    case 2: manager().setConfigData(rest, 1); break;
    default:
      if (const auto archive = platform::propertyListFromData(rest); archive.ok() && archive->isArray()) {
        for (const platform::Value& element : archive->asArray()) (void)ProvinceData::fromArchived(element);
      }
      break;
  }
  return 0;
}
