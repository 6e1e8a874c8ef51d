// Feeds arbitrary bytes to the configuration, style-table and block-packet parsers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "map/render/block_packet.hpp"
#include "map/render/map_config.hpp"
#include "map/render/style_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  MapConfig config;
  if (parseMapConfig(bytes, config)) {
    for (const CityEntry& city : config.cities) {
      for (const LevelEntry& level : config.levels) {
        const CityGrid grid = cityGrid(city, level);
        // This asks for the grid's last block, its far corner: a first column of 5 with 3 columns
        // gives 7. With no columns that corner would lie before the first column.
        if (grid.columns > 0) (void)grid.blockNumber(grid.firstColumn + grid.columns - 1, grid.firstRow + grid.rows - 1);
      }
    }
    for (int level = 0; level <= 20; ++level) (void)config.subLevel(level);
    for (const auto& table : config.styleTables) {
      // The sum is taken in 64 bits, since in 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and
      // pass. subspan does no check of its own.
      if (uint64_t{table.offset} + table.length <= size) {
        StyleTable styles;
        parseStyleTable(bytes.subspan(table.offset, table.length), 1.5f, styles);
      }
    }
  }
  StyleTable styles;
  // Parsing the input directly as well lets it reach the style parser without a valid
  // configuration around it.
  parseStyleTable(bytes, 1.0f, styles);
  BlockPacket packet;
  parseBlockPacket(bytes, packet);
  return 0;
}
