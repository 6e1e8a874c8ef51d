#pragma once

#include <nlohmann/json.hpp>

#include "tools/map_data_builder/map_data_plan.hpp"

namespace mapdata {

// Reads a sample description: a GeoJSON FeatureCollection whose "map" member lists the data
// levels ("standard" or explicit) and the cities, and whose features carry a "kind" (road,
// line, segment, area, water, green, named_area, building, poi, arrow, light, sign, traffic,
// boundary) with their style and names. Throws std::runtime_error on a malformed description.
MapDataPlan readDescription(const nlohmann::json& description);

// Reads the style tables: {"modes": [table or null, ...]} with colours written "#RRGGBB" or
// "#RRGGBBAA".
void readStyles(const nlohmann::json& styles, MapDataPlan& plan);

// "#RRGGBB" / "#RRGGBBAA" as an engine colour 0xAABBGGRR.
uint32_t parseColor(const std::string& text);

}  // namespace mapdata
