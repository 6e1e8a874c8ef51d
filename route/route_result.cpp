/*
 * Finds routes by row and tells their kind; a row outside the list gives null or false, so callers
 * need no range check of their own.
 */
#include "route/route_result.hpp"

std::shared_ptr<JsonRoute> RouteResult::selectedRoute() const {
  // The sign is tested before the cast, because -1 as size_t would be a huge index.
  if (selectedRouteIndex < 0 || size_t(selectedRouteIndex) >= routes.size()) return nullptr;
  return routes[size_t(selectedRouteIndex)];
}

const JsonRoute* RouteResult::routeAt(int32_t row) const {
  if (row < 0 || size_t(row) >= routes.size()) return nullptr;
  return routes[size_t(row)].get();
}

bool RouteResult::isTypeBusByRow(int32_t row) const {
  const JsonRoute* route = routeAt(row);
  return route != nullptr && route->isTypeBus();
}

bool RouteResult::isTypeCarByRow(int32_t row) const {
  const JsonRoute* route = routeAt(row);
  return route != nullptr && route->isTypeCar();
}

bool RouteResult::isTypeWalkByRow(int32_t row) const {
  const JsonRoute* route = routeAt(row);
  return route != nullptr && route->isTypeWalk();
}

std::shared_ptr<JsonRoute> RouteResult::typeRoute() const {
  if (routes.empty()) return nullptr;
  // kindRow() is 1 only with two or more routes, so after the empty check it is in range.
  return routes[size_t(kindRow())];
}

bool RouteResult::isHassub() const { return !routes.empty() && routes[0]->isHassub(); }
