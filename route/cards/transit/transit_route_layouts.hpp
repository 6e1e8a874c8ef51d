#pragma once
// The layouts of the transit route card: the card's head "BusRouteDetailHeaderViewController" and
// the detail list "BusRouteDetailViewController". Main thread only.

// Registers both; a layout already registered stays. The card and the list call it as they are
// made.
void registerTransitRouteLayouts();
