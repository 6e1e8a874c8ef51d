#pragma once
// Copies of a sample city side by side, for measuring the service on a city many times the
// sample's size. Copy k (k ≥ 1) is the description's first city moved k city widths east, every
// name in it given the copy's own prefix (so places, roads, lines and stops stay distinct), its
// road nodes and links numbered after those of the copies before it. Streets that end on the
// city's east edge are joined to the streets that end on the west edge of the next copy at the
// same height, so the copies make one road network. The first city's bounding box grows to
// cover every copy; the traffic table and the other cities stay as they are.
//
// Stateless; any thread.
#include <nlohmann/json.hpp>

namespace mapdata {

// Most copies placeCopiesSideBySide makes (one per name prefix, and the original).
int maximumCityCopies();

// The name prefix of copy k (1 ≤ k < maximumCityCopies()).
std::string cityCopyPrefix(int copy);

// The description with `copies` copies of its first city (1 returns it unchanged). Throws
// std::runtime_error when `copies` is out of range or the description has no city.
nlohmann::json placeCopiesSideBySide(const nlohmann::json& description, int copies);

}  // namespace mapdata
