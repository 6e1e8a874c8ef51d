#pragma once
// The layouts of the transit route card: the card's head "BusRouteDetailHeaderViewController" and
// the detail list "BusRouteDetailViewController". Main thread only.

#include <memory>

#include "platform/graphics/color.hpp"
#include "platform/ui/label.hpp"

// A label of the card or the list: Helvetica of the size (bold when asked) in the colour, without
// background or touches, added to the parent.
std::shared_ptr<platform::Label> transitLabel(platform::View& parent, const platform::Rect& frame, double size,
                                              const platform::Color& color, bool bold = false);

// Registers both; a layout already registered stays. The card and the list call it as they are
// made.
void registerTransitRouteLayouts();
