#pragma once
// The two title bars the UI modes put over the map: the route title bar of a route result (a back
// button and the start and end of the route, in labels the route screens fill by tag) and the
// search-around bar of the results around a point (back, title, list). Both are 48-point
// GVNavigationBars as wide as the main screen's view. Main thread only.
#include <memory>

#include "platform/ui/control.hpp"
#include "widgets/gv_navigation_bar.hpp"

// Tags of the route title bar's value labels.
inline constexpr int kRouteTitleStartLabelTag = 1000;
inline constexpr int kRouteTitleEndLabelTag = 1001;

// `back` is the screen's back action, registered with `target`.
std::shared_ptr<GVNavigationBar> makeRouteDetailTitleBar(double width, const void* target,
                                                         platform::Control::Action back);
std::shared_ptr<GVNavigationBar> makeMapSearchAroundNavigationBar(double width, const void* target,
                                                                  platform::Control::Action back,
                                                                  platform::Control::Action list);
