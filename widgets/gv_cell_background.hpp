#pragma once
// The image view behind a styled table cell. On the iOS 7 look a frame pushed right (grouped
// cells inset their background) is pulled back to x 0, keeping its width. Main thread only.
#include "platform/ui/image_view.hpp"

class GVCellBackground : public platform::ImageView {
 public:
  explicit GVCellBackground(const platform::Rect& frame = platform::Rect()) : ImageView(frame) {}
  explicit GVCellBackground(platform::ImageRef image) : ImageView(std::move(image)) {}

  void setFrame(const platform::Rect& frame) override;
  // The frame the background takes for `frame` on the iOS 7 look or before it.
  static platform::Rect adjustedFrame(const platform::Rect& frame, bool iOS7);
};
