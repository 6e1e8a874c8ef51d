#pragma once
// GVLocationButton: the map's locate-me button. Every image it is given goes to a foreground
// image view above its background, and a change of image shrinks the old one away (0.2 s) and
// grows the new one back (0.3 s). While no valid fix exists the foreground shows a grey spinner
// instead of the image; an image given meanwhile waits and comes back with the first valid fix.
//
// Main thread only. Make it with std::make_shared: its animations keep it alive until they end.
#include <memory>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"

class GVLocationButton : public platform::Button {
 public:
  static constexpr double kShrinkSeconds = 0.2;
  static constexpr double kGrowSeconds = 0.3;
  static constexpr double kShrunkScale = 0.1;

  // The button as its layout makes it: the foreground image view inset from the bounds and the
  // spinner inside it, one point below its centre.
  explicit GVLocationButton(const platform::Rect& frame = platform::Rect());

  // Takes the place of the button's own per-state image: whatever the state, the image goes to
  // the foreground, animated.
  void setImage(platform::ImageRef image, unsigned state);
  // Stores the image; unless the spinner is waiting for a fix, shows it (animated: shrinking the
  // current one away first).
  void setImageAnimated(platform::ImageRef image, bool animated);
  // The end of the shrink: the image, or the spinner without a fix; then the image view grows
  // back (at once when the shrink was cut short).
  void animationDidStop(const std::string& animationID, bool finished, void* context);

  bool locationValid() const { return locationValid_; }
  // On a change, swaps the foreground between the last image and the spinner.
  void setLocationValid(bool valid);

  platform::ImageView& foregroundImageView() const { return *foregroundImageView_; }
  const platform::ImageRef& foregroundImage() const { return foregroundImage_; }
  platform::ActivityIndicatorView& indicatorView() const { return *indicatorView_; }

 private:
  bool locationValid_ = false;
  std::shared_ptr<platform::ImageView> foregroundImageView_;
  platform::ImageRef foregroundImage_;
  std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
};
