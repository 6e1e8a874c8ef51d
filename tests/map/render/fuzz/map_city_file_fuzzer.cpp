// Writes arbitrary bytes as a city data file beside a fixed configuration, then reads every block
// of it and offers the same bytes as a downloaded block packet.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "map/render/map_data_manager.hpp"
#include "tools/map_data_builder/map_data_writer.hpp"

namespace {

// Removed when the process ends.
struct FuzzFolder {
  std::filesystem::path path;
  ~FuzzFolder() {
    // The overload that takes an error code reports failure without throwing, as an exception
    // leaving a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The folder and its valid configuration are made once, on the first call, and serve every later
// input. The process id in the path keeps fuzzers that run side by side out of each other's files.
std::filesystem::path dataFolder() {
  static const FuzzFolder folder{[] {
    auto path = std::filesystem::temp_directory_path() / ("vurn-city-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    mapdata::MapDataPlan plan;
    plan.levels = mapdata::standardLevels();
    mapdata::CityPlan city;
    city.name = "fuzz";
    city.rect = {4096 * 1000, 4096 * 1000, 4096 * 1003, 4096 * 1002};
    plan.cities.push_back(city);
    mapdata::writeFileAtomically(path / "mapconfig.dat", mapdata::encodeMapConfig(plan));
    return path;
  }()};
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto folder = dataFolder();
  {
    // The name must stay in step with city.name above. Truncating drops the tail of a longer
    // earlier input, and the enclosing block closes the file, so all bytes are written before the
    // manager reads them.
    std::ofstream file(folder / "fuzz.dat", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  MapDataManager manager;
  if (manager.LoadConfiguration(folder.string()) != 0) return 0;
  for (int level = 0; level < 2; ++level) {
    for (int32_t block = 0; block < 8; ++block) {
      BlockRecordRef record;
      manager.ReadBlock(blockKey(static_cast<uint32_t>(level), 0), block, {4096 * 1000, 4096 * 1000, 1}, record);
    }
  }
  PtrList<BlockRecordRef> blocks;
  bool centreEmpty = true;
  manager.GatherBlocks({4096 * 1000, 4096 * 1000, 4096 * 1003, 4096 * 1002}, 17, blocks, &centreEmpty);
  uint8_t levels[3];
  int32_t rect[4];
  // This comes last because adding a block can write to the city file, and the reads above are
  // meant to see the raw input.
  manager.AddBlock(std::span<const uint8_t>(data, size), levels, rect);
  return 0;
}
