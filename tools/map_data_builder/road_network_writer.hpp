#pragma once
// The routing network of a sample description: road links, turn restrictions, transit lines and
// named places, written as "roadnet.json" beside the city files for the local map service.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace mapdata {

// Feature kinds that belong to the routing network, not to the drawn map.
bool isRoadNetworkKind(const std::string& kind);

// Collects the network of a description; null when it has no road links. Positions become
// server units (integers). Throws std::runtime_error on a malformed network feature.
nlohmann::json readRoadNetwork(const nlohmann::json& description);

// Writes the network atomically as folder/"roadnet.json".
void writeRoadNetwork(const nlohmann::json& network, const std::filesystem::path& folder);

}  // namespace mapdata
