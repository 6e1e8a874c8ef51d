// The two text encodings of route polylines, and the bounds of a polyline.
#include <charconv>
#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "route/model/json_route.hpp"

namespace {

// Reads a number as the phone reads one from text: leading blanks, a sign, digits, a fraction;
// whatever follows is ignored, and text without a number reads 0.
double readNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

int32_t toInt32(double value) {
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (!(value < 2147483647.0)) return INT32_MAX;
  return int32_t(value);
}

template <typename Visit>
void split(std::string_view text, char separator, Visit visit) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::vector<RoutePoint> JsonRoute::parseBusPoints(std::string_view text) {
  std::vector<RoutePoint> points;
  if (text.empty()) return points;
  split(text, ';', [&](std::string_view pair) {
    if (pair.empty()) return;
    const size_t comma = pair.find(',');
    const int32_t x = toInt32(readNumber(pair.substr(0, comma)));
    const int32_t y = comma == std::string_view::npos ? 0 : toInt32(readNumber(pair.substr(comma + 1)));
    points.push_back({CoordinateTransformer::serverToClientX(x), CoordinateTransformer::serverToClientY(y)});
  });
  return points;
}

std::vector<RoutePoint> JsonRoute::parseNavPoints(std::string_view text) {
  std::vector<double> numbers;
  split(text, ',', [&](std::string_view number) { numbers.push_back(readNumber(number)); });
  std::vector<RoutePoint> points;
  if (numbers.size() < 2) return points;
  double x = numbers[0];
  double y = numbers[1];
  points.reserve(numbers.size() / 2);
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
    if (i > 0) {
      // Later pairs are offsets in hundredths of a server unit, kept unrounded.
      x += numbers[i] / 100.0;
      y += numbers[i + 1] / 100.0;
    }
    points.push_back({CoordinateTransformer::serverToClientX(toInt32(x)),
                      CoordinateTransformer::serverToClientY(toInt32(y))});
  }
  return points;
}

void JsonRoute::calcMBR() { frame_ = boundingFrameOf(points_); }
