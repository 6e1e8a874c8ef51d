#pragma once
// The outline of the head-picture square: a 1-point white rectangle along the view's edges, over a
// clear view that lets touches through to the picture below. Main thread only.
#include "platform/ui/view.hpp"

class DestRectView : public platform::View {
 public:
  explicit DestRectView(const platform::Rect& frame);
  void drawRect(platform::BitmapContext& context, const platform::Rect& rect) override;
};
