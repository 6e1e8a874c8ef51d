/*
 * Gives the route card container a builder that makes a new transit header card whenever it is
 * called.
 */
#include "route/cards/transit/transit_route_cards.hpp"

#include <memory>

#include "route/cards/route_detail_container_controller.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"

void registerTransitRouteCards() {
  RouteDetailContainerController::setOtherRouteCardBuilder(
      [] { return std::make_shared<BusRouteDetailHeaderViewController>(); });
}
