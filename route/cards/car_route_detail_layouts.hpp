#pragma once
// The layouts of the car route step list: the list's own "CarRouteDetailViewController" (its
// table and its footer cell) and one layout per row kind, named by the row's reuse identifier:
// "CarRouteDetailStartCell", "CarRouteDetailEndCell", "CarRouteDetailCell" (a road group) and
// "CarRouteDetailUnfoldCell" (a driving step). The views the list fills carry the list's tags.
// Main thread only.

// Registers them all; a layout already registered stays. The list calls it as it is made.
void registerCarRouteDetailLayouts();
