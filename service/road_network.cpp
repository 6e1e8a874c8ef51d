/*
 * Loads the road and transit network from a JSON file into index-linked arrays and answers
 * nearest-node and by-name lookups on it. Links refer to nodes, and nodes and turn restrictions to
 * links, by position in these arrays, so the order of loading matters: links first, then what
 * refers to them, and last the structures computed from the whole network. A load either returns a
 * complete network or null with the reason in the error text. Distances throughout come from one
 * ground-distance function.
 */
#include "service/road_network.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

// Mercator stretches lengths by one over the cosine of the latitude, so the straight line is
// scaled back by the cosine at the halfway latitude: at 60 degrees 1000 units are about 500 m. The
// sum of the ordinates is made in 64 bits to avoid overflow.
double groundMetres(ServerPoint a, ServerPoint b) {
  const double latitude = CoordinateTransformer::serverYToLatitude(int32_t((int64_t(a.y) + b.y) / 2));
  const double scale = std::cos(latitude * CoordinateTransformer::kPiOver180);
  return std::hypot(double(a.x) - b.x, double(a.y) - b.y) * scale;
}

namespace {

std::optional<ServerPoint> pointOf(const platform::Value& pair) {
  if (!pair.isArray() || pair.size() != 2 || !pair[size_t(0)].isInteger() || !pair[size_t(1)].isInteger()) {
    return std::nullopt;
  }
  return ServerPoint{int32_t(pair[size_t(0)].asInt()), int32_t(pair[size_t(1)].asInt())};
}

// One bad point rejects the whole line. At least two points are required, so callers may take
// front, back and the first segment without a test.
std::optional<std::vector<ServerPoint>> lineOf(const platform::Value& list) {
  std::vector<ServerPoint> points;
  for (const platform::Value& pair : list.asArray()) {
    auto p = pointOf(pair);
    if (!p) return std::nullopt;
    points.push_back(*p);
  }
  if (points.size() < 2) return std::nullopt;
  return points;
}

}  // namespace

std::unique_ptr<RoadNetwork> RoadNetwork::load(const std::string& path, std::string& error) {
  auto bytes = platform::readFile(path);
  if (!bytes.ok()) {
    error = "cannot read " + path;
    return nullptr;
  }
  auto parsed = platform::parseJSON(platform::ByteView(bytes.value()));
  if (!parsed.ok() || !parsed.value().isDictionary()) {
    error = path + " is not a JSON object";
    return nullptr;
  }
  const platform::Value& root = parsed.value();
  auto network = std::make_unique<RoadNetwork>();
  // Node numbers are used directly as array indices, so this bound keeps one huge number in the
  // file from sizing the arrays to match.
  constexpr int64_t kMaximumNodes = 10'000'000;
  for (const platform::Value& entry : root["links"].asArray()) {
    RoadLink link;
    link.name = entry["name"].asString();
    // The -1 defaults here and below make a missing field fail the range test, so it is reported
    // and not read as class or node 0.
    link.speedClass = int(entry["speedClass"].asInt(-1));
    link.oneway = entry["oneway"].asInt(0) != 0;
    const int64_t from = entry["from"].asInt(-1);
    const int64_t to = entry["to"].asInt(-1);
    auto points = lineOf(entry["points"]);
    if (from < 0 || to < 0 || from >= kMaximumNodes || to >= kMaximumNodes || !points || link.speedClass < 0 ||
        link.speedClass > 5) {
      error = path + ": link " + std::to_string(network->links_.size()) + " is malformed";
      return nullptr;
    }
    link.from = int(from);
    link.to = int(to);
    link.points = std::move(*points);
    for (size_t i = 0; i + 1 < link.points.size(); ++i) link.metres += groundMetres(link.points[i], link.points[i + 1]);
    // The arrays grow to the highest number seen: a link from 3 to 7 needs 8 entries. Numbers that
    // no link uses remain as nodes without links, which nearestNode passes over.
    const size_t needed = size_t(std::max(from, to)) + 1;
    if (network->nodes_.size() < needed) {
      network->nodes_.resize(needed);
      network->adjacency_.resize(needed);
    }
    // A node has no position of its own in the file; it takes the end point of a link, and the
    // last link loaded that touches it decides.
    network->nodes_[size_t(from)] = link.points.front();
    network->nodes_[size_t(to)] = link.points.back();
    // The link is not stored yet, so the current size is the index it is about to get. A link that
    // returns to its own node is listed there once.
    network->adjacency_[size_t(from)].push_back(int(network->links_.size()));
    if (to != from) network->adjacency_[size_t(to)].push_back(int(network->links_.size()));
    network->links_.push_back(std::move(link));
  }
  if (network->links_.empty()) {
    error = path + " holds no road links";
    return nullptr;
  }
  const auto linkCount = int64_t(network->links_.size());
  // One flag per link, set when at least one restriction starts at it; the set holds the exact
  // pairs. Restrictions name links by their order in the file, which holds because a malformed
  // link ends the load instead of being skipped.
  network->restrictsFrom_.assign(network->links_.size(), 0);
  for (const platform::Value& entry : root["restrictions"].asArray()) {
    const int64_t from = entry["fromLink"].asInt(-1), to = entry["toLink"].asInt(-1);
    if (from < 0 || to < 0 || from >= linkCount || to >= linkCount) {
      error = path + ": a turn restriction names no link";
      return nullptr;
    }
    network->restrictions_.insert({int(from), int(to)});
    network->restrictsFrom_[size_t(from)] = 1;
  }
  for (const platform::Value& entry : root["lines"].asArray()) {
    TransitLine line;
    line.name = entry["name"].asString();
    line.type = int(entry["type"].asInt(1));
    auto points = lineOf(entry["points"]);
    if (!points) {
      error = path + ": transit line " + line.name + " has no shape";
      return nullptr;
    }
    line.points = std::move(*points);
    // Running distance from the start of the line to each shape point: legs of 100 and 250 m give
    // 0, 100 and 350.
    std::vector<double> along(line.points.size(), 0.0);
    for (size_t i = 1; i < line.points.size(); ++i) along[i] = along[i - 1] + groundMetres(line.points[i - 1], line.points[i]);
    for (const platform::Value& stopEntry : entry["stops"].asArray()) {
      auto point = pointOf(stopEntry["point"]);
      if (!point) {
        error = path + ": a stop of " + line.name + " has no position";
        return nullptr;
      }
      TransitStop stop{stopEntry["name"].asString(), *point, 0, 0};
      // A stop is tied to the nearest shape point, the first one on a tie, and takes its running
      // distance; in the example above a stop by the third point lies at 350 m. Its own position
      // is kept unchanged.
      double best = std::numeric_limits<double>::max();
      for (size_t i = 0; i < line.points.size(); ++i) {
        const double d = groundMetres(line.points[i], *point);
        if (d < best) {
          best = d;
          stop.shapeIndex = i;
        }
      }
      stop.alongMetres = along[stop.shapeIndex];
      line.stops.push_back(std::move(stop));
    }
    network->lines_.push_back(std::move(line));
  }
  for (const platform::Value& entry : root["places"].asArray()) {
    // A place without a valid point is left out and does not fail the load. Numbering by position
    // in this list therefore counts only the places kept.
    if (auto point = pointOf(entry["point"])) network->places_.emplace_back(entry["name"].asString(), *point);
  }
  // The lines' fares, when the folder has a table of them.
  const std::string faresPath = (std::filesystem::path(path).parent_path() / kTransitFaresFile).string();
  // A missing fare table is fine, but one that exists and cannot be read or parsed fails the whole
  // load.
  if (std::filesystem::exists(faresPath)) {
    auto text = platform::readFile(faresPath);
    std::string why;
    auto fares = text.ok() ? TransitFares::fromJSON(std::string(text.value().begin(), text.value().end()), why) : std::nullopt;
    if (!fares) {
      error = faresPath + ": " + (text.ok() ? why : std::string("cannot be read"));
      return nullptr;
    }
    network->fares_ = std::move(*fares);
  }
  // The range starts inverted so that the first node sets both ends. There is at least one node
  // here, since a network without links was refused above.
  network->minimumY_ = INT32_MAX;
  network->maximumY_ = INT32_MIN;
  for (const ServerPoint& node : network->nodes_) {
    network->minimumY_ = std::min(network->minimumY_, node.y);
    network->maximumY_ = std::max(network->maximumY_, node.y);
  }
  // Both are built from the network as it stands, so they come after the nodes, links and
  // restrictions are filled.
  network->landmarks_ = RouteLandmarks(*network);
  network->graph_ = RouteGraph(*network);
  return network;
}

// Scans all nodes and returns nothing when none has a suitable link. On equal distance the lower
// node number wins.
std::optional<int> RoadNetwork::nearestNode(ServerPoint point, bool forCars) const {
  std::optional<int> best;
  double bestMetres = std::numeric_limits<double>::max();
  // groundMetres scales the straight line by the cosine of the latitude halfway; no halfway
  // latitude lies beyond the nodes' and the point's, and the cosine is least at one end of that
  // range, so the straight line times that least scale never exceeds a node's ground distance.
  // Nodes already farther by that bound are passed over without the trigonometry.
  const auto scaleAt = [](int32_t y) { return std::cos(CoordinateTransformer::serverYToLatitude(y) * CoordinateTransformer::kPiOver180); };
  // The tiny reduction leaves room for rounding, so the bound cannot pass over a node that is in
  // fact nearer.
  const double leastScale =
      std::min(scaleAt(std::min(minimumY_, point.y)), scaleAt(std::max(maximumY_, point.y))) * (1 - 1e-9);
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const double straight = std::hypot(double(nodes_[n].x) - point.x, double(nodes_[n].y) - point.y);
    // With a best of 500 m and a least scale of 0.85, a node 600 units away is skipped (510),
    // while one at 580 (493) is measured properly.
    if (straight * leastScale > bestMetres) continue;
    bool usable = false;
    for (int link : adjacency_[n]) {
      const int speedClass = links_[size_t(link)].speedClass;
      // One suitable link is enough: for cars any class but 5, otherwise any class but 0.
      // Direction of travel is not considered.
      usable = usable || (forCars ? speedClass != 5 : speedClass != 0);
    }
    if (!usable) continue;
    const double d = groundMetres(nodes_[n], point);
    if (d < bestMetres) {
      bestMetres = d;
      best = int(n);
    }
  }
  return best;
}

std::optional<ServerPoint> RoadNetwork::findPlace(std::string_view name) const {
  // An empty name would be found inside every candidate in the second pass and return an arbitrary
  // place.
  if (name.empty()) return std::nullopt;
  // The first pass wants the whole name, the second accepts it inside a longer one. Each pass goes
  // through places, stops and roads in turn, so an exact road name beats a place that merely
  // contains the text.
  for (int pass = 0; pass < 2; ++pass) {
    auto matches = [&](const std::string& candidate) {
      return pass == 0 ? candidate == name : candidate.find(name) != std::string::npos;
    };
    for (const auto& [placeName, point] : places_) {
      if (matches(placeName)) return point;
    }
    for (const TransitLine& line : lines_) {
      for (const TransitStop& stop : line.stops) {
        if (matches(stop.name)) return stop.point;
      }
    }
    for (const RoadLink& link : links_) {
      // A road is represented by its middle shape point by count, not by length: index 2 of 5
      // points, and the end point when there are 2.
      if (!link.name.empty() && matches(link.name)) return link.points[link.points.size() / 2];
    }
  }
  return std::nullopt;
}
