#pragma once
// Plugs the transit route card into the route card container: every route that is not a car
// route gets a BusRouteDetailHeaderViewController. Called once by the launch. Main thread.
void registerTransitRouteCards();
