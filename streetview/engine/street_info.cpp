#include "streetview/engine/street_info.hpp"

#include <cstring>

Vpoint::~Vpoint() { SVDeleteAll(links); }

Road::~Road() { SVDeleteAll(points); }

Point* Road::FindPoint(const char* svid) const {
  for (int32_t i = 0; i < points.size(); ++i) {
    if (std::strcmp(points[i]->svid, svid) == 0) return points[i];
  }
  return nullptr;
}

// Null at the road's start; otherwise n points back, or the first point when that runs past
// the start. The index is the point's own `order`, which the server gives in document order;
// an order that does not address a point of this road gives null rather than a stray read.
Point* Road::PointBefore(const char* svid, int n) const {
  const Point* p = FindPoint(svid);
  if (!p || p->order <= 0) return nullptr;
  const int64_t index = static_cast<int64_t>(p->order) - n;
  if (index > 0) return index < points.size() ? points[static_cast<int32_t>(index)] : nullptr;
  return points[0];
}

// n points on, or the last point when that runs past the end while the point is not the last
// itself; null at the end of the road.
Point* Road::PointAfter(const char* svid, int n) const {
  const Point* p = FindPoint(svid);
  if (!p) return nullptr;
  const int64_t index = static_cast<int64_t>(p->order) + n;
  const int32_t count = points.size();
  if (index < count) return index >= 0 ? points[static_cast<int32_t>(index)] : nullptr;
  if (static_cast<int64_t>(p->order) + 1 < count) return points[count - 1];
  return nullptr;
}

StreetInfo::~StreetInfo() {
  SVDeleteAll(photos);
  SVDeleteAll(linkpois);
  SVDeleteAll(points);
  SVDeleteAll(entrances);
  SVDeleteAll(roads);
  SVDeleteAll(vpoints);
}

Road* StreetInfo::FindRoad(const char* svid) const {
  for (int32_t i = 0; i < roads.size(); ++i) {
    if (roads[i]->FindPoint(svid)) return roads[i];
  }
  return nullptr;
}

float StreetInfo::CurrentRoadWidth() const {
  const Road* road = CurrentRoad();
  return road ? static_cast<float>(road->width) : 2.0f;
}

void StreetInfo::ClearPhotos() { SVDeleteAll(photos); }
