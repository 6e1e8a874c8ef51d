#include "service/streetview/street_view_documents.hpp"

#include <cmath>
#include <sstream>

namespace {

std::string number(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

std::string attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + escapeXml(value) + "\"";
}

std::string grid(const CubeGrid& g) { return std::to_string(g.rows) + "*" + std::to_string(g.columnsPerFace * 6); }

}  // namespace

std::string escapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string streetInfoDocument(const PanoramaSites& sites, const PanoramaSite& site) {
  const int index = sites.indexOf(site.svid);
  // The faces are drawn with the front face to the north, so the panorama's heading is 0: the
  // engine turns the cube by the heading to line its north up with the compass.
  const double dir = 0;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kxsv>\n <basic";
  xml += attribute("svid", site.svid) + attribute("dir", number(dir)) + attribute("x", number(site.x)) +
         attribute("y", number(site.y)) + attribute("orix", number(site.x)) + attribute("oriy", number(site.y)) +
         attribute("forward_step", "1") + attribute("mlevel0", "") + attribute("mlevel1", "") +
         attribute("mln", "0") + attribute("mclevel0", grid(kCubeGrids[0])) +
         attribute("mclevel1", grid(kCubeGrids[1])) + attribute("mcln", "2") + attribute("mode", "day") +
         attribute("quit_name", "") + attribute("quit_svid", "") + attribute("scenic_name", "") +
         attribute("append_addr", "合肥市" + sites.roadName) + attribute("best_dir", "0") +
         attribute("best_pitch", "0") + attribute("scenic_id", kSampleScenicId) + "/>\n";
  // The street the panoramas follow carries all of them as its points, in walking order; the
  // other roads through this position carry only it.
  xml += " <roads>\n";
  for (size_t r = 0; r < site.roads.size(); ++r) {
    const PanoramaRoad& road = site.roads[r];
    xml += "  <road" + attribute("id", "r" + std::to_string(r + 1)) + attribute("name", road.name) +
           attribute("valid", "1") + attribute("width", std::to_string(road.widthMeters)) + ">\n   <points>\n";
    const bool mainRoad = road.name == sites.roadName;
    for (size_t i = 0; i < sites.sites.size(); ++i) {
      const PanoramaSite& point = sites.sites[i];
      if (!mainRoad && point.svid != site.svid) continue;
      xml += "    <point" + attribute("order", std::to_string(mainRoad ? i : 0)) + attribute("svid", point.svid) +
             attribute("x", number(point.x)) + attribute("y", number(point.y)) + "/>\n";
    }
    xml += "   </points>\n  </road>\n";
  }
  xml += " </roads>\n <points>\n";
  for (const int neighbour : {index - 1, index + 1}) {
    if (neighbour < 0 || neighbour >= static_cast<int>(sites.sites.size())) continue;
    const PanoramaSite& point = sites.sites[static_cast<size_t>(neighbour)];
    xml += "  <point" + attribute("connected", "1") + attribute("svid", point.svid) +
           attribute("x", number(point.x)) + attribute("y", number(point.y)) + "/>\n";
  }
  xml += " </points>\n</kxsv>\n";
  return xml;
}

std::string photosDocument(const PanoramaSites& sites) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<photos>\n <scenes>\n";
  for (const PanoramaSite& site : sites.sites) {
    const std::string name = site.places.empty() ? sites.roadName : site.places.front().name;
    const double dir = site.places.empty() ? 0 : site.places.front().bearingDegrees;
    xml += "  <scene" + attribute("dir", std::to_string(static_cast<int>(std::lround(dir)) % 360)) +
           attribute("name", name) + attribute("pitch", "0") + attribute("svid", site.svid) +
           attribute("x", number(site.x)) + attribute("y", number(site.y)) + "/>\n";
  }
  xml += " </scenes>\n</photos>\n";
  return xml;
}
