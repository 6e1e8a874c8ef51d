#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tools/map_data_builder/map_data_plan.hpp"

namespace mapdata {

// Cuts a city's features into the blocks of one data level and encodes each block's layers.
// Block numbers with no layer at all are left out (they are stored as present and empty).
// Features are clipped to each block; lines are cut into the pieces inside it; a road with a
// name gets one name label in each block where a long enough piece of it runs.
std::map<int32_t, std::vector<uint8_t>> buildLevelBlocks(const CityPlan& city, const LevelEntry& level);

// Sub-level mask of a feature shown at display levels [minLevel, maxLevel] on this data level.
uint8_t subLevelMask(const LevelEntry& level, int minLevel, int maxLevel);

}  // namespace mapdata
