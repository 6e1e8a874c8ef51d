#pragma once
// The parsed answer of a route search: the offered routes, the taxi fees and the route on show.
// Made once per answer; only the selection changes afterwards. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "route/model/json_route.hpp"

// One taxi fee band of a trip: texts as sent; `fee` is the estimated fare in whole yuan.
struct TaxiFee {
  std::string name;  // "白天", "夜晚" or "全天"
  std::string time;
  std::string unitFee;
  std::string startFee;
  std::string fee;
};

class RouteResult {
 public:
  std::vector<std::shared_ptr<JsonRoute>> routes;
  std::optional<std::vector<TaxiFee>> taxiFees;  // nothing when the answer had no taxi block
  std::optional<std::string> taxiFeeString;      // the taxi block as compact JSON, when fees were read
  int32_t selectedRouteIndex = 0;
  bool isFromAndToIdentical = false;

  bool hasRoutes() const { return !routes.empty(); }
  std::shared_ptr<JsonRoute> selectedRoute() const;
  bool isTypeBusByRow(int32_t row) const;
  bool isTypeCarByRow(int32_t row) const;
  bool isTypeWalkByRow(int32_t row) const;
  // A bus answer may open with a walk route, so row 1 tells the kind when there are two or more.
  bool isTypeBus() const { return isTypeBusByRow(kindRow()); }
  bool isTypeCar() const { return isTypeCarByRow(kindRow()); }
  bool isTypeWalk() const { return isTypeWalkByRow(kindRow()); }
  std::shared_ptr<JsonRoute> typeRoute() const;
  bool isHassub() const;

 private:
  int32_t kindRow() const { return routes.size() > 1 ? 1 : 0; }
  const JsonRoute* routeAt(int32_t row) const;
};
