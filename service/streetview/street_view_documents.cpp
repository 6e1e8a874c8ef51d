/*
 * Builds the XML answers by joining strings, with every value taken from the data passing through
 * attribute() for escaping. A panorama's position in the walk decides most of the content:
 * scenicAreaOf() turns the number of panoramas into a gate and an area, and both documents compare
 * a site's index with these. sceneName() gives the names that both documents show inside the area.
 * Nothing is kept between calls, so the site passed in must belong to the `sites` passed with it.
 */
#include "service/streetview/street_view_documents.hpp"

#include <cmath>
#include <sstream>

#include "core/html_escape.hpp"

namespace {

// Ten significant digits keep map metres exact to the centimetre: 13050000.25 prints whole, while
// the stream's default of six would give 1.305e+07.
std::string number(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

// The leading space lets calls be chained straight after a tag name. Only the value is escaped, so
// the name must be a plain literal.
std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + escapeHTML(value) + "\"";
}

// Rows times the columns of all six faces together: "2*12" for level 0 and "4*24" for level 1.
std::string grid(const CubeGrid& g) { return std::to_string(g.rows) + "*" + std::to_string(g.columnsPerFace * 6); }

}  // namespace

// With 5 panoramas the gate is index 2 and the area is 3 and 4. With fewer than five both indexes
// stay -1, so contains() is false for every index and callers need no separate test.
ScenicArea scenicAreaOf(const PanoramaSites& sites) {
  ScenicArea area;
  const int count = static_cast<int>(sites.sites.size());
  if (count < 5) return area;
  area.name = sites.roadName + "景区";
  area.firstIndex = count - 2;
  area.gateIndex = count - 3;
  return area;
}

std::string sceneName(const PanoramaSites& sites, const PanoramaSite& site) {
  // Along the walk the nearest place repeats; each panorama takes the nearest one that the
  // panorama before it did not.
  const int index = sites.indexOf(site.svid);
  // Only sites at odd indexes avoid this name. The site before an odd one is even and took its
  // plain nearest place, so looking at that place is enough and no chain of earlier choices has to
  // be followed. If three sites in a row have A nearest and B second, they are named A, B, A.
  std::string previous;
  if (index > 0) {
    const PanoramaSite& before = sites.sites[static_cast<size_t>(index - 1)];
    const PanoramaPlace* nearest = nullptr;
    for (const PanoramaPlace& place : before.places) {
      if (!nearest || place.distanceMeters < nearest->distanceMeters) nearest = &place;
    }
    if (nearest) previous = nearest->name;
  }
  const PanoramaPlace* chosen = nullptr;
  for (const PanoramaPlace& place : site.places) {
    if (index > 0 && index % 2 == 1 && place.name == previous) continue;
    if (!chosen || place.distanceMeters < chosen->distanceMeters) chosen = &place;
  }
  // A site without places, or whose places were all skipped, falls back to the street.
  return chosen ? chosen->name : sites.roadName;
}

std::string streetInfoDocument(const PanoramaSites& sites, const PanoramaSite& site) {
  const int index = sites.indexOf(site.svid);
  const ScenicArea area = scenicAreaOf(sites);
  const bool inArea = area.contains(index);
  const PanoramaSite* gate = area.gateIndex >= 0 ? &sites.sites[static_cast<size_t>(area.gateIndex)] : nullptr;
  // The faces are drawn with the front face to the north, so the panorama's heading is 0: the
  // engine turns the cube by the heading to line its north up with the compass.
  const double dir = 0;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kxsv>\n <basic";
  xml += attribute("svid", site.svid) + attribute("dir", number(dir)) + attribute("x", number(site.x)) +
         attribute("y", number(site.y)) + attribute("orix", number(site.x)) + attribute("oriy", number(site.y)) +
         attribute("forward_step", "1") + attribute("mlevel0", "") + attribute("mlevel1", "") +
         attribute("mln", "0") + attribute("mclevel0", grid(kCubeGrids[0])) +
         attribute("mclevel1", grid(kCubeGrids[1])) + attribute("mcln", "2") + attribute("mode", "day") +
         attribute("quit_name", inArea ? sites.roadName : "") + attribute("quit_svid", inArea && gate ? gate->svid : "") +
         attribute("scenic_name", inArea ? area.name : "") +
         attribute("append_addr", "合肥市" + sites.roadName + (inArea ? "," + sceneName(sites, site) : "")) +
         attribute("best_dir", "0") +
         attribute("best_pitch", "0") + attribute("scenic_id", kSampleScenicId) + "/>\n";
  // The street the panoramas follow carries all of them as its points, in walking order; the
  // other roads through this position carry only it.
  xml += " <roads>\n";
  // Road ids count from 1 within this document ("r1", "r2"), so they don't identify a road across
  // panoramas.
  for (size_t r = 0; r < site.roads.size(); ++r) {
    const PanoramaRoad& road = site.roads[r];
    xml += "  <road" + attribute("id", "r" + std::to_string(r + 1)) + attribute("name", road.name) +
           attribute("valid", "1") + attribute("width", std::to_string(road.widthMeters)) + ">\n   <points>\n";
    const bool mainRoad = road.name == sites.roadName;
    for (size_t i = 0; i < sites.sites.size(); ++i) {
      const PanoramaSite& point = sites.sites[i];
      if (!mainRoad && point.svid != site.svid) continue;
      // On the main road the order is the index in the walk; another road has a single point,
      // whose order is 0.
      xml += "    <point" + attribute("order", std::to_string(mainRoad ? i : 0)) + attribute("svid", point.svid) +
             attribute("x", number(point.x)) + attribute("y", number(point.y)) + "/>\n";
    }
    xml += "   </points>\n  </road>\n";
  }
  xml += " </roads>\n <points>\n";
  // The ends of the walk have one neighbour: index 0 yields -1, which is skipped, and 1.
  for (const int neighbour : {index - 1, index + 1}) {
    if (neighbour < 0 || neighbour >= static_cast<int>(sites.sites.size())) continue;
    const PanoramaSite& point = sites.sites[static_cast<size_t>(neighbour)];
    xml += "  <point" + attribute("connected", "1") + attribute("svid", point.svid) +
           attribute("x", number(point.x)) + attribute("y", number(point.y)) + "/>\n";
  }
  xml += " </points>\n";
  // Only the gate's own document carries the marker. The "re" attributes describe the panorama
  // being entered, the "sv" ones the gate from which it is seen.
  if (gate && index == area.gateIndex) {
    // The entrance marker stands at the area's first panorama, a few metres up.
    const PanoramaSite& first = sites.sites[static_cast<size_t>(area.firstIndex)];
    xml += " <region>\n  <entrances>\n   <entrance" + attribute("h", "6") + attribute("icon", "") + attribute("name", area.name) +
           attribute("reid", first.svid) + attribute("rex", number(first.x)) + attribute("rey", number(first.y)) +
           attribute("svid", site.svid) + attribute("svx", number(site.x)) + attribute("svy", number(site.y)) +
           "/>\n  </entrances>\n </region>\n";
  }
  xml += "</kxsv>\n";
  return xml;
}

std::string photosDocument(const PanoramaSites& sites) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<photos>\n <scenes>\n";
  const ScenicArea area = scenicAreaOf(sites);
  for (const PanoramaSite& site : sites.sites) {
    if (!area.contains(sites.indexOf(site.svid))) continue;
    const std::string name = sceneName(sites, site);
    const double dir = site.places.empty() ? 0 : site.places.front().bearingDegrees;
    // The remainder is taken after rounding, so 359.6 becomes 360 and then 0 and does not leave
    // the compass range.
    xml += "  <scene" + attribute("dir", std::to_string(static_cast<int>(std::lround(dir)) % 360)) +
           attribute("name", name) + attribute("pitch", "0") + attribute("svid", site.svid) +
           attribute("x", number(site.x)) + attribute("y", number(site.y)) + "/>\n";
  }
  xml += " </scenes>\n</photos>\n";
  return xml;
}
