#pragma once
// The offline table's city whose built-in centre lies nearest a point, within about 100 km: the
// sample map names its places by district (包河区), which the offline table does not list, so the
// offline list and the deals find the city of a position this way.
#include <optional>
#include <string>

#include "core/zg_map_point.hpp"

class OfflineMapDataManager;

std::optional<std::string> nearestOfflineCity(const OfflineMapDataManager& manager, _ZGMapPoint point);

// The default map view's city as the offline table names it: the map's own name when the table
// has it, else the nearest city to the map's centre; none without a map view. Main thread.
std::optional<std::string> offlineCityOfTheMap();
