/*
 * Turns the JSON list of panoramas into PanoramaSites and looks sites up by svid. A panorama
 * without an svid or a finite position fails the whole load, while a road or place lacking its
 * needed numbers is just left out.
 */
#include "service/streetview/panorama_sites.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// A null fails too, which lets callers pass a null default for a missing key and test presence,
// type and range at once.
bool finite(const nlohmann::json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

}  // namespace

std::optional<PanoramaSites> PanoramaSites::load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(text, error);
}

std::optional<PanoramaSites> PanoramaSites::parse(std::string_view json, std::string& error) {
  // With exceptions turned off, malformed text comes back as a discarded value, checked before
  // anything else is asked of it.
  const auto document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object() || !document.contains("panoramas") ||
      !document["panoramas"].is_array()) {
    error = "the panorama list is not a JSON object with \"panoramas\"";
    return std::nullopt;
  }
  PanoramaSites result;
  result.roadName = document.value("road", "");
  for (const auto& item : document["panoramas"]) {
    if (!item.is_object() || !item.contains("svid") || !item["svid"].is_string() || !finite(item.value("x", nlohmann::json())) ||
        !finite(item.value("y", nlohmann::json()))) {
      error = "a panorama lacks its svid or position";
      return std::nullopt;
    }
    PanoramaSite site;
    site.svid = item["svid"].get<std::string>();
    site.x = item["x"].get<double>();
    site.y = item["y"].get<double>();
    // A missing list counts as empty. A road needs only its bearing: width falls back to 10 and
    // the offsets to 0, which runs it through the panorama's own position.
    for (const auto& road : item.value("roads", nlohmann::json::array())) {
      if (!road.is_object() || !finite(road.value("bearing", nlohmann::json()))) continue;
      site.roads.push_back({road.value("name", ""), road.value("width", 10), road["bearing"].get<double>(),
                            road.value("eastMeters", 0.0), road.value("northMeters", 0.0)});
    }
    for (const auto& place : item.value("places", nlohmann::json::array())) {
      if (!place.is_object() || !finite(place.value("bearing", nlohmann::json())) ||
          !finite(place.value("distanceMeters", nlohmann::json()))) {
        continue;
      }
      site.places.push_back(
          {place.value("name", ""), place["bearing"].get<double>(), place["distanceMeters"].get<double>()});
    }
    result.sites.push_back(std::move(site));
  }
  return result;
}

// The pointer refers into sites, so it holds only while that list is left unchanged; an unknown
// svid gives null.
const PanoramaSite* PanoramaSites::find(std::string_view svid) const {
  const int index = indexOf(svid);
  return index < 0 ? nullptr : &sites[static_cast<size_t>(index)];
}

// Searches in file order. parse accepts repeated svids, and the first one wins here.
int PanoramaSites::indexOf(std::string_view svid) const {
  for (size_t i = 0; i < sites.size(); ++i) {
    if (sites[i].svid == svid) return static_cast<int>(i);
  }
  return -1;
}
