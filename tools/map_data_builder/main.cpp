// Builds map data files from a sample description and style tables:
//   map_data_builder --description city.geojson --styles styles.json --out data/v2 [--packets dir]
//                    [--copies N]
// With --copies, N copies of the description's first city stand side by side (city_copies.hpp).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "tools/map_data_builder/city_copies.hpp"
#include "tools/map_data_builder/description_reader.hpp"
#include "tools/map_data_builder/map_data_writer.hpp"
#include "tools/map_data_builder/road_network_writer.hpp"

namespace {

// A missing file raises runtime_error here and bad JSON raises the parser's own exception. Both
// derive from std::exception, and both calls sit inside main's try block, so each ends as one line
// on stderr and exit code 1.
nlohmann::json readJson(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  return nlohmann::json::parse(file);
}

int usage() {
  std::fprintf(stderr, "usage: map_data_builder --description FILE --styles FILE --out DIR [--packets DIR] [--copies N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string description, styles, out, packets;
  int copies = 1;
  // Arguments are taken as flag and value pairs, hence the step of 2; i + 1 < argc keeps argv[i +
  // 1] in range. A repeated flag overrides its earlier value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--description") == 0) description = argv[i + 1];
    else if (std::strcmp(argv[i], "--styles") == 0) styles = argv[i + 1];
    else if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
    else if (std::strcmp(argv[i], "--packets") == 0) packets = argv[i + 1];
    else if (std::strcmp(argv[i], "--copies") == 0) copies = std::atoi(argv[i + 1]);
    else return usage();
  }
  if (description.empty() || styles.empty() || out.empty()) return usage();
  try {
    // The copied description stays around as JSON because it is read twice: once for the drawn map
    // and once for the road network, so both cover the same copies.
    const nlohmann::json source = mapdata::placeCopiesSideBySide(readJson(description), copies);
    mapdata::MapDataPlan plan = mapdata::readDescription(source);
    mapdata::readStyles(readJson(styles), plan);
    mapdata::writeMapData(plan, out, packets);
    // Runs after writeMapData, which creates the output folder that writeRoadNetwork needs. Null
    // means no road links, and then no roadnet.json is written.
    if (const nlohmann::json network = mapdata::readRoadNetwork(source); !network.is_null()) {
      mapdata::writeRoadNetwork(network, out);
    }
    size_t features = 0;
    for (const auto& city : plan.cities) features += city.features.size();
    std::printf("wrote %zu cities, %zu features, %zu regions to %s\n", plan.cities.size(), features, plan.regions.size(),
                out.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "map_data_builder: %s\n", error.what());
    return 1;
  }
}
