#pragma once
// A bar of two images: the track (maximum-track image) across the view and the fill
// (minimum-track image) whose width follows the progress. A fill narrower than its image shows
// the image's left part at its own size instead of squeezing it. Main thread only.
#include <memory>

#include "platform/graphics/image.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/view.hpp"

class GVProgressView : public platform::View {
 public:
  explicit GVProgressView(const platform::Rect& frame = platform::Rect());

  float progress() const { return progress_; }
  // Clamped to 0…1; the fill becomes progress × width, truncated, wide.
  void setProgress(float progress);
  bool needsClipToForeground() const { return needsClipToForeground_; }
  void setNeedsClipToForeground(bool clips) { needsClipToForeground_ = clips; }
  void setMinimumTrackImage(platform::ImageRef image);
  void setMaximumTrackImage(platform::ImageRef image);

  platform::ImageView& trackView() { return *background_; }
  platform::ImageView& fillView() { return *foreground_; }

 private:
  float progress_ = 0;
  bool needsClipToForeground_ = false;
  std::shared_ptr<platform::ImageView> background_;
  std::shared_ptr<platform::ImageView> foreground_;
};
