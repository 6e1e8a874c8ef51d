#pragma once
// A view that takes a touch only where one of its visible subviews would: over its own empty
// area the touch goes to whatever lies below (the map under a card panel). Main thread only.
#include "platform/ui/view.hpp"

class GVPassthroughView : public platform::View {
 public:
  explicit GVPassthroughView(const platform::Rect& frame = platform::Rect()) : View(frame) {}

  // True when a subview that is not hidden contains the point; the view's own bounds play no part.
  bool pointInside(platform::Point point, const platform::Event* event) const override;

  // The same test over `view`'s subviews, hidden ones included or not.
  static bool subviewContainsPoint(const platform::View& view, platform::Point point,
                                   const platform::Event* event, bool skipHidden);
};
