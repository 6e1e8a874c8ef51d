#pragma once
// Satellite tiles on the satellite tile server:
// - "sateTiles/<level>/<x÷16>/<y÷16>/<x>_<y>.jpg": one 256-pixel JPEG tile;
// - "sate?dt=tile&rt=m256&c=<tile>,<tile>,<tile>,<tile>", each tile "<level>/<x÷16>/<y÷16>/<x>_<y>":
//   the four JPEG tiles in one reply (u32 count 4, four u32 lengths, the images in the order
//   asked), which the app composes into one 512-pixel tile.
// Rows y count from the south (0 is the southernmost row of the level), as the app asks.
#include <cstdint>
#include <optional>
#include <string_view>

#include "service/aerial_tile_renderer.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

struct SatelliteTile {
  int level = 0;
  int64_t x = 0;
  int64_t ySouth = 0;
  // The map's own row (counted from the north).
  int64_t row() const { return (int64_t{1} << level) - ySouth - 1; }
};

inline constexpr int kSatelliteMinLevel = 1;
// The app asks for level 17 at most, and level 18 as the quarters of a 512-pixel level-17 tile.
inline constexpr int kSatelliteMaxLevel = 18;

// "<level>/<x÷16>/<y÷16>/<x>_<y>" with every number in range and the two folders matching.
std::optional<SatelliteTile> parseSatelliteTile(std::string_view text);

ServiceAnswer answerSatelliteTile(AerialTileRenderer& renderer, const ServiceRequest& request);
ServiceAnswer answerSatelliteTileSet(AerialTileRenderer& renderer, const ServiceRequest& request);
