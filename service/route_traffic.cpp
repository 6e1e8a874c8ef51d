#include "service/route_traffic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/coordinate_transformer.hpp"

namespace {

// From the point to the piece's nearest point: the offsets, then their length.
std::pair<double, double> offsetToPiece(double x, double y, const RouteTrafficIndex::Piece& p) {
  const double dx = p.bx - p.ax, dy = p.by - p.ay;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((x - p.ax) * dx + (y - p.ay) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return {x - (p.ax + t * dx), y - (p.ay + t * dy)};
}

double squaredDistanceToPiece(double x, double y, const RouteTrafficIndex::Piece& p) {
  const auto [ex, ey] = offsetToPiece(x, y, p);
  return ex * ex + ey * ey;
}

double distanceToPiece(double x, double y, const RouteTrafficIndex::Piece& p) {
  const auto [ex, ey] = offsetToPiece(x, y, p);
  return std::hypot(ex, ey);
}

// Speeds the app shows for a stretch by its state.
int32_t speedOf(int state) { return state == 0 ? 40 : state == 1 ? 20 : state == 2 ? 8 : 0; }

}  // namespace

void RouteTrafficIndex::addRoad(uint32_t roadId, const std::vector<std::pair<int32_t, int32_t>>& points) {
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Piece piece{points[i].first, points[i].second, points[i + 1].first, points[i + 1].second, roadId};
    const auto index = static_cast<uint32_t>(pieces_.size());
    pieces_.push_back(piece);
    const int32_t x0 = std::min(piece.ax, piece.bx) / kCellSize, x1 = std::max(piece.ax, piece.bx) / kCellSize;
    const int32_t y0 = std::min(piece.ay, piece.by) / kCellSize, y1 = std::max(piece.ay, piece.by) / kCellSize;
    // A piece longer than a few cells is rare on city roads; its cells are listed all the same.
    for (int32_t cx = x0; cx <= x1; ++cx) {
      for (int32_t cy = y0; cy <= y1; ++cy) cells_[cellKey(cx, cy)].push_back(index);
    }
  }
}

std::optional<uint32_t> RouteTrafficIndex::roadAt(int32_t x, int32_t y) const {
  // The nearest piece; of pieces equally near, the one listed last when the 3 × 3 cells around
  // the point's cell are read column by column (a cell lists its pieces in the order added). Only
  // the cells within kMatchDistance of the point can list a piece that near, so only those are read,
  // and a piece's place in that order comes from its cells.
  const int32_t cx = x / kCellSize, cy = y / kCellSize;
  const int32_t x0 = std::max(cx - 1, (x - kMatchDistance) / kCellSize), x1 = std::min(cx + 1, (x + kMatchDistance) / kCellSize);
  const int32_t y0 = std::max(cy - 1, (y - kMatchDistance) / kCellSize), y1 = std::min(cy + 1, (y + kMatchDistance) / kCellSize);
  const auto lastListed = [&](const Piece& p) {
    const int32_t i = std::min(cx + 1, std::max(p.ax, p.bx) / kCellSize);
    const int32_t j = std::min(cy + 1, std::max(p.ay, p.by) / kCellSize);
    return (i - cx) * 3 + (j - cy);
  };
  double best = kMatchDistance;
  // The squared distance that may still be as near as the best, with room for the rounding.
  double within = best * best * (1 + 1e-9);
  int32_t bestListed = 0;
  uint32_t bestIndex = 0;
  std::optional<uint32_t> road;
  for (int32_t i = x0; i <= x1; ++i) {
    for (int32_t j = y0; j <= y1; ++j) {
      const auto found = cells_.find(cellKey(i, j));
      if (found == cells_.end()) continue;
      for (uint32_t index : found->second) {
        const Piece& piece = pieces_[index];
        if (squaredDistanceToPiece(x, y, piece) > within) continue;
        const double d = distanceToPiece(x, y, piece);
        if (d > best) continue;
        const int32_t listed = lastListed(piece);
        if (d == best && road && (listed < bestListed || (listed == bestListed && index <= bestIndex))) continue;
        best = d;
        within = best * best * (1 + 1e-9);
        bestListed = listed;
        bestIndex = index;
        road = piece.roadId;
      }
    }
  }
  return road;
}

RouteTrafficAnswer routeTraffic(const std::vector<ServerPoint>& points, const RouteTrafficIndex& index,
                                const TrafficModel& model, int64_t step) {
  RouteTrafficAnswer answer;
  // The road under each piece of the route first, then the sites of those roads alone (the last
  // site of a road, as the model lists them).
  std::vector<std::optional<uint32_t>> roads;
  roads.reserve(points.size());
  std::vector<uint32_t> wanted;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const int32_t ax = CoordinateTransformer::serverToClientX(points[i].x);
    const int32_t ay = CoordinateTransformer::serverToClientY(points[i].y);
    const int32_t bx = CoordinateTransformer::serverToClientX(points[i + 1].x);
    const int32_t by = CoordinateTransformer::serverToClientY(points[i + 1].y);
    roads.push_back(index.roadAt(ax + (bx - ax) / 2, ay + (by - ay) / 2));
    if (roads.back()) wanted.push_back(*roads.back());
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<const TrafficRoadSite*> sites(wanted.size(), nullptr);
  if (!wanted.empty()) {
    for (const TrafficRoadSite& site : model.roads()) {
      const auto found = std::lower_bound(wanted.begin(), wanted.end(), site.roadId);
      if (found != wanted.end() && *found == site.roadId) sites[size_t(found - wanted.begin())] = &site;
    }
  }
  double lengthByState[3] = {0, 0, 0};
  bool matched = false;
  int current = -1;
  size_t first = 0;
  double metres = 0;
  auto close = [&](size_t last) {
    if (current < 0) return;
    answer.sections.push(platform::Value::dictionary({{"c", current},
                                                      {"f", int64_t(first)},
                                                      {"t", int64_t(last)},
                                                      {"s", speedOf(current)},
                                                      {"d", int64_t(std::lround(metres))}}));
  };
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    int state = RouteTrafficAnswer::kNoData;
    if (const auto road = roads[i]) {
      const TrafficRoadSite* site = sites[size_t(std::lower_bound(wanted.begin(), wanted.end(), *road) - wanted.begin())];
      if (site) state = std::min<int>(model.stateOf(*site, step), RouteTrafficAnswer::kNoData);
    }
    // Server units are metres.
    const double length = std::hypot(double(points[i + 1].x) - points[i].x, double(points[i + 1].y) - points[i].y);
    if (state != current) {
      close(i);
      current = state;
      first = i;
      metres = 0;
    }
    metres += length;
    if (state < RouteTrafficAnswer::kNoData) {
      matched = true;
      lengthByState[state] += length;
    }
  }
  close(points.empty() ? 0 : points.size() - 1);
  if (!matched) return {};
  answer.overview = int(std::max_element(lengthByState, lengthByState + 3) - lengthByState);
  return answer;
}
