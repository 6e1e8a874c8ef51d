#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/render/block_point.hpp"
#include "map/render/map_config.hpp"
#include "map/render/style_records.hpp"

// What the builder writes: data levels, cities with their map features, regions and the style
// tables of the four map modes. Positions are map world units; names are UTF-8.
namespace mapdata {

enum class FeatureKind {
  Region,           // filled polygon (type 0), style = colour id
  Line,             // polyline with casing (type 1), style = line style id
  LineNoCasing,     // polyline without casing (type 7)
  RoadSegment,      // polyline in a road-segment layer (type 4), style = line style id
  NamedArea,        // polygon of an area kind (type 10), coloured by 0x400 + kind
  Building,         // outline with a height (type 8)
  PointOfInterest,  // type 2, style = point style id
  RoadArrow,        // type 5 at a point with a direction
  TrafficLight,     // type 6
  RoadSign,         // type 9, text style 252 + sign kind
  TrafficRoad,      // type 12, geometry of a road id
};

struct Feature {
  FeatureKind kind = FeatureKind::Line;
  uint16_t style = 0;
  uint8_t minLevel = 1;   // display levels at which the feature is shown
  uint8_t maxLevel = 18;
  std::vector<BlockMapPoint> points;  // polygons are open rings
  std::string name;
  // Roads: text style of their name labels, and the first display level that shows them.
  uint16_t labelStyle = 0;
  uint8_t labelMinLevel = 15;
  uint16_t height = 0;
  uint8_t areaKind = 0;
  uint8_t side = 2;        // points of interest: text right of the icon
  bool iconOnly = false;
  std::optional<uint32_t> rank;
  uint8_t direction = 0;   // arrows: 256 steps per turn
  uint8_t signKind = 0;
  uint32_t roadId = 0;
  uint8_t partKind = 0;
};

struct CityPlan {
  std::string name;  // UTF-8; written in GBK, also the data file's name
  uint8_t minLevel = 1;
  uint8_t maxLevel = 18;
  uint32_t version = 1;
  MapRect rect;
  std::vector<Feature> features;
};

struct RegionPlan {
  std::string name;
  MapRect rect;
  std::vector<BlockMapPoint> referencePoints;
};

// One record of the traffic city table: a name the map may call the city by (a region name at
// the map's centre) and the data city whose traffic roads it means.
struct TrafficCityPlan {
  std::string city;        // a city of the plan
  std::string name;        // UTF-8; written in UTF-16
  std::string secondName;  // written as it is
};

struct StyleTablePlan {
  std::vector<StyleRecord> colors;
  std::vector<StyleRecord> lineStyles;
  std::vector<StyleRecord> pointStyles;
  std::vector<StyleRecord> textStyles;
  std::optional<uint32_t> labelSpacing;
};

struct MapDataPlan {
  std::vector<LevelEntry> levels;
  std::vector<CityPlan> cities;
  std::vector<RegionPlan> regions;
  // "rttcfg.dat": written only when it lists a city; its stamp must not be 0 (readers skip that).
  std::vector<TrafficCityPlan> trafficCities;
  uint32_t trafficStamp = 1;
  // A mode without a table is written with length 0, so readers fall back to mode 0.
  std::array<std::optional<StyleTablePlan>, kStyleModeCount> styles;
};

// The six data levels the builder uses unless told otherwise: 4096 block steps, shifts 0..10,
// display levels 16-18, 13-15, 10-12, 7-9, 4-6 and 1-3.
std::vector<LevelEntry> standardLevels();

// Spherical Mercator world units of a longitude and latitude (2^28 for 360 degrees).
BlockMapPoint mapPointOf(double longitude, double latitude);

}  // namespace mapdata
