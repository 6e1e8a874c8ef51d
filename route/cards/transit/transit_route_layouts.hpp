#pragma once
// The layouts of the transit route card: the card's head "BusRouteDetailHeaderViewController", the
// detail list "BusRouteDetailViewController" (its table and footer cell) and the list's row cells,
// each named by its reuse identifier: the bus route rows "RouteDetailWalkCell",
// "RouteDetailBusCell", "RouteDetailSubWayCell", "RouteDetailStartCell" and "RouteDetailEndCell",
// the walking route rows "RouteDetailWalkInWalk" and "RouteDetailPointInWalk", a walking step
// "RouteDetailUnfoldWalkCell" and a stop "RouteDetailUnfoldBusCell". Main thread only.

#include <memory>

#include "platform/graphics/color.hpp"
#include "platform/ui/label.hpp"

// A label of the card or the list: Helvetica of the size (bold when asked) in the colour, without
// background or touches, added to the parent.
std::shared_ptr<platform::Label> transitLabel(platform::View& parent, const platform::Rect& frame, double size,
                                              const platform::Color& color, bool bold = false);

// Registers them all; a layout already registered stays. The card and the list call it as they are
// made.
void registerTransitRouteLayouts();
