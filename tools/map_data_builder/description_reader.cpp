/*
 * Turns the JSON description of a map and its styles into the plan the builder works from.
 * readDescription reads levels and cities first, because the traffic table and the features refer
 * to cities by name and are checked against that list; each feature is then converted to map
 * points and stored with its city, or as a region if it is a boundary. readStyles fills the style
 * tables of an existing plan in a separate call. Bad input ends in an exception, either thrown
 * here or by the JSON library when a required key is absent.
 */
#include "tools/map_data_builder/description_reader.hpp"
#include "tools/map_data_builder/road_network_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace mapdata {
namespace {

using nlohmann::json;

// Expects longitude first, then latitude; further numbers such as a height are ignored.
BlockMapPoint pointOf(const json& coordinates) {
  if (!coordinates.is_array() || coordinates.size() < 2) throw std::runtime_error("bad coordinate");
  return mapPointOf(coordinates[0].get<double>(), coordinates[1].get<double>());
}

std::vector<BlockMapPoint> pointsOf(const json& coordinates) {
  std::vector<BlockMapPoint> points;
  for (const auto& c : coordinates) points.push_back(pointOf(c));
  return points;
}

// Every geometry of a feature as point lists: one per point, line or polygon outer ring.
std::vector<std::vector<BlockMapPoint>> geometriesOf(const json& geometry) {
  // A multi-part geometry yields several lists, and readDescription makes a separate feature of
  // each with the same properties.
  const std::string type = geometry.at("type").get<std::string>();
  const json& c = geometry.at("coordinates");
  std::vector<std::vector<BlockMapPoint>> out;
  if (type == "Point") {
    out.push_back({pointOf(c)});
  } else if (type == "LineString") {
    out.push_back(pointsOf(c));
  } else if (type == "MultiLineString") {
    for (const auto& line : c) out.push_back(pointsOf(line));
  } else if (type == "Polygon") {
    out.push_back(pointsOf(c.at(0)));
  } else if (type == "MultiPolygon") {
    for (const auto& polygon : c) out.push_back(pointsOf(polygon.at(0)));
  } else {
    throw std::runtime_error("unsupported geometry " + type);
  }
  // Polygon rings in GeoJSON repeat their first point at the end. The repeat is dropped, so a
  // square given as five positions becomes four points; a closed line keeps its last point, since
  // it is needed to draw the final stretch.
  for (auto& points : out) {
    if (points.size() > 1 && points.front() == points.back() && type.find("Polygon") != std::string::npos) points.pop_back();
  }
  return out;
}

// Several words share one kind, such as area, water and green, so what tells them apart afterwards
// is their style. "boundary" has no entry because readDescription handles it before calling this,
// and an unknown word throws.
FeatureKind kindOf(const std::string& kind) {
  static const std::pair<const char*, FeatureKind> kinds[] = {
      {"road", FeatureKind::Line},          {"line", FeatureKind::Line},
      {"thin_line", FeatureKind::LineNoCasing}, {"segment", FeatureKind::RoadSegment},
      {"area", FeatureKind::Region},        {"water", FeatureKind::Region},
      {"green", FeatureKind::Region},       {"named_area", FeatureKind::NamedArea},
      {"building", FeatureKind::Building},  {"poi", FeatureKind::PointOfInterest},
      {"arrow", FeatureKind::RoadArrow},    {"light", FeatureKind::TrafficLight},
      {"sign", FeatureKind::RoadSign},      {"traffic", FeatureKind::TrafficRoad},
  };
  for (const auto& [name, value] : kinds) {
    if (kind == name) return value;
  }
  throw std::runtime_error("unknown feature kind " + kind);
}

MapRect boundsOf(const std::vector<BlockMapPoint>& points) {
  // Starts inside out so that the first point sets all four sides. An empty list would return this
  // inverted rectangle.
  MapRect rect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& p : points) {
    rect.minX = std::min(rect.minX, p.x);
    rect.minY = std::min(rect.minY, p.y);
    rect.maxX = std::max(rect.maxX, p.x);
    rect.maxY = std::max(rect.maxY, p.y);
  }
  return rect;
}

std::vector<LevelEntry> levelsOf(const json& map) {
  // A missing entry counts as the string "standard", and any string selects the standard levels;
  // only an array describes levels one by one.
  const json levels = map.value("levels", json("standard"));
  if (levels.is_string()) return standardLevels();
  std::vector<LevelEntry> out;
  for (const auto& l : levels) {
    LevelEntry level;
    level.unit = l.at("unit").get<int32_t>();
    level.shift = l.at("shift").get<uint8_t>();
    // Needs at least three display levels per entry; at() throws if there are fewer.
    const auto display = l.at("display").get<std::vector<int>>();
    level.level0 = static_cast<uint8_t>(display.at(0));
    level.level1 = static_cast<uint8_t>(display.at(1));
    level.level2 = static_cast<uint8_t>(display.at(2));
    out.push_back(level);
  }
  return out;
}

// Reads every property whatever the feature's kind, so one that does not apply simply keeps its
// default. The defaults cover only absent keys: a key holding the wrong JSON type, such as text
// for a number, throws.
void readFeature(const json& properties, const std::vector<BlockMapPoint>& points, Feature& f) {
  f.points = points;
  f.style = properties.value("style", uint16_t{0});
  f.minLevel = properties.value("minLevel", uint8_t{1});
  f.maxLevel = properties.value("maxLevel", uint8_t{18});
  f.name = properties.value("name", std::string());
  f.labelStyle = properties.value("labelStyle", uint16_t{0});
  f.labelMinLevel = properties.value("labelMinLevel", uint8_t{15});
  f.height = properties.value("height", uint16_t{0});
  f.areaKind = properties.value("areaKind", uint8_t{0});
  f.side = properties.value("side", uint8_t{2});
  f.iconOnly = properties.value("iconOnly", false);
  // Set only when present, so a feature without a rank keeps the default of Feature and is not
  // given a made-up value.
  if (properties.contains("rank")) f.rank = properties["rank"].get<uint32_t>();
  f.direction = properties.value("direction", uint8_t{0});
  f.signKind = properties.value("signKind", uint8_t{0});
  f.roadId = properties.value("roadId", uint32_t{0});
  f.partKind = properties.value("partKind", uint8_t{0});
}

// Must run after plan.cities is filled, because each entry is checked against it.
void readTrafficCities(const json& traffic, MapDataPlan& plan) {
  plan.trafficStamp = traffic.value("stamp", uint32_t{1});
  if (plan.trafficStamp == 0) throw std::runtime_error("a traffic city table stamped 0 would never be read");
  for (const auto& t : traffic.at("cities")) {
    TrafficCityPlan city{t.at("city").get<std::string>(), t.at("name").get<std::string>(), t.value("secondName", "")};
    if (std::none_of(plan.cities.begin(), plan.cities.end(), [&](auto& c) { return c.name == city.city; })) {
      throw std::runtime_error("traffic names an unknown city " + city.city);
    }
    plan.trafficCities.push_back(std::move(city));
  }
}

}  // namespace

uint32_t parseColor(const std::string& text) {
  if (text.size() != 7 && text.size() != 9) throw std::runtime_error("bad colour " + text);
  if (text[0] != '#') throw std::runtime_error("bad colour " + text);
  const uint32_t value = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
  // Six digits get full opacity appended, so both forms continue as red, green, blue, alpha from
  // the top byte down.
  const uint32_t rgba = text.size() == 7 ? value << 8 | 0xFF : value;
  const uint32_t r = rgba >> 24, g = rgba >> 16 & 0xFF, b = rgba >> 8 & 0xFF, a = rgba & 0xFF;
  // Reverses the byte order, putting alpha on top and red at the bottom: "#112233" becomes
  // 0xFF332211, and "#FF000080" becomes 0x800000FF.
  return a << 24 | b << 16 | g << 8 | r;
}

MapDataPlan readDescription(const json& description) {
  MapDataPlan plan;
  const json& map = description.at("map");
  plan.levels = levelsOf(map);
  for (const auto& c : map.at("cities")) {
    CityPlan city;
    city.name = c.at("name").get<std::string>();
    city.minLevel = c.value("minLevel", uint8_t{1});
    city.maxLevel = c.value("maxLevel", uint8_t{18});
    city.version = c.value("version", uint32_t{1});
    const auto bbox = c.at("bbox").get<std::vector<double>>();
    const BlockMapPoint a = mapPointOf(bbox.at(0), bbox.at(1)), b = mapPointOf(bbox.at(2), bbox.at(3));
    // The corners are sorted after conversion, so the rectangle is valid whichever opposite
    // corners the box names and whichever way the map's y axis runs.
    city.rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    plan.cities.push_back(std::move(city));
  }
  // Checked before the features are read, since those without a city fall back to the first one
  // through front().
  if (plan.cities.empty()) throw std::runtime_error("no city in the description");
  if (map.contains("traffic")) readTrafficCities(map["traffic"], plan);
  for (const auto& feature : description.at("features")) {
    const json& properties = feature.at("properties");
    const std::string kind = properties.at("kind").get<std::string>();
    if (isRoadNetworkKind(kind)) continue;  // the routing network is written apart (road_network_writer)
    for (const auto& points : geometriesOf(feature.at("geometry"))) {
      if (kind == "boundary") {
        RegionPlan region;
        region.name = properties.at("name").get<std::string>();
        region.rect = boundsOf(points);
        if (properties.contains("reference")) {
          for (const auto& r : properties["reference"]) region.referencePoints.push_back(pointOf(r));
        } else {
          // Without given reference points, the centre of the bounding rectangle serves as the
          // only one. For an odd shape it may lie outside the boundary itself.
          region.referencePoints.push_back({(region.rect.minX + region.rect.maxX) / 2, (region.rect.minY + region.rect.maxY) / 2});
        }
        plan.regions.push_back(std::move(region));
        // A boundary belongs to the plan, not to a city, and must not go on to kindOf, which would
        // reject it.
        continue;
      }
      Feature f;
      f.kind = kindOf(kind);
      readFeature(properties, points, f);
      // The name must match a city exactly. Features are appended in the order of the description,
      // which each city's list therefore keeps.
      const std::string cityName = properties.value("city", plan.cities.front().name);
      const auto city = std::find_if(plan.cities.begin(), plan.cities.end(), [&](auto& c) { return c.name == cityName; });
      if (city == plan.cities.end()) throw std::runtime_error("feature names an unknown city " + cityName);
      city->features.push_back(std::move(f));
    }
  }
  return plan;
}

void readStyles(const json& styles, MapDataPlan& plan) {
  const json& modes = styles.at("modes");
  // The position in the array is the mode number. Modes beyond the plan's tables are ignored, and
  // a null entry leaves its table as it was while the later ones keep their numbers.
  for (size_t mode = 0; mode < modes.size() && mode < plan.styles.size(); ++mode) {
    const json& m = modes[mode];
    if (m.is_null()) continue;
    StyleTablePlan table;
    // A missing list counts as empty, so a mode may define only some of the four style groups.
    for (const auto& c : m.value("colors", json::array())) {
      StyleRecord s;
      s.key = styleKey(StyleKindColor, c.at("id").get<uint16_t>());
      s.color = parseColor(c.at("color").get<std::string>());
      table.colors.push_back(s);
    }
    for (const auto& l : m.value("lines", json::array())) {
      StyleRecord s;
      s.key = styleKey(StyleKindLine, l.at("id").get<uint16_t>());
      s.minLevel = l.value("minLevel", uint8_t{0});
      s.maxLevel = l.value("maxLevel", uint8_t{20});
      s.fillColor = parseColor(l.at("fill").get<std::string>());
      // No casing gives 0, which is fully transparent in the layout parseColor produces, as the
      // alpha byte is 0.
      s.casingColor = l.contains("casing") ? parseColor(l["casing"].get<std::string>()) : 0;
      s.width = l.value("width", uint8_t{1});
      // A dash needs both lengths, on and then off; without the key the record keeps its own
      // defaults.
      if (l.contains("dash")) {
        s.dashOn = l["dash"].at(0).get<uint8_t>();
        s.dashOff = l["dash"].at(1).get<uint8_t>();
      }
      table.lineStyles.push_back(s);
    }
    for (const auto& p : m.value("points", json::array())) {
      StyleRecord s;
      s.key = styleKey(StyleKindPoint, p.at("id").get<uint16_t>());
      s.minLevel = p.value("minLevel", uint8_t{0});
      s.maxLevel = p.value("maxLevel", uint8_t{20});
      s.textStyleId = p.value("text", uint16_t{1});
      s.iconIndex = p.value("icon", int16_t{-1});
      table.pointStyles.push_back(s);
    }
    for (const auto& t : m.value("texts", json::array())) {
      StyleRecord s;
      s.key = styleKey(StyleKindText, t.at("id").get<uint16_t>());
      s.fontSize = t.value("size", uint8_t{12});
      s.flags = t.value("flags", uint8_t{4});
      s.textColor = parseColor(t.value("color", std::string("#000000")));
      s.haloColor = parseColor(t.value("halo", std::string("#FFFFFF")));
      table.textStyles.push_back(s);
    }
    // Colours and text styles end up in key order, with records of equal key left in the order
    // they were read. Line and point styles stay in file order.
    auto byKey = [](const StyleRecord& a, const StyleRecord& b) { return a.key < b.key; };
    std::stable_sort(table.colors.begin(), table.colors.end(), byKey);
    std::stable_sort(table.textStyles.begin(), table.textStyles.end(), byKey);
    if (m.contains("labelSpacing")) table.labelSpacing = m["labelSpacing"].get<uint32_t>();
    // Stored only once the whole mode has been read, so an exception part way leaves this mode's
    // earlier table in place, though modes before it have already been replaced.
    plan.styles[mode] = std::move(table);
  }
}

}  // namespace mapdata
