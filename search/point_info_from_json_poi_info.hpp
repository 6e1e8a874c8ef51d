#pragma once
// pointInfoFromJsonPOIInfo: the light point record of a place record, for route search, the
// point picker and the histories. Main thread only, as both records are.
#include <memory>

#include "core/place/gv_point_info.hpp"
#include "core/place/json_poi_info.hpp"

// A new point named after the record, at its coordinate, with its address and uid. A null record
// gives a point with an empty name and address, no uid and the map point {0, 0}.
std::shared_ptr<GVPointInfo> pointInfoFromJsonPOIInfo(const std::shared_ptr<const JsonPOIInfo>& poi);
