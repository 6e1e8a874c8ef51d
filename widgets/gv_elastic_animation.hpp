#pragma once
// Makes a view pop in with an elastic overshoot: from 12% of its size to 111%, back to 95% and to
// full size, in three chained animations (0.133 s, 0.083 s, 0.083 s, ease in and out), then runs
// the given action. The object keeps itself alive until the last stage ends, so a caller makes
// it, starts it and lets go. One object animates one view once. Main thread only.
#include <functional>
#include <memory>

#include "platform/graphics/geometry.hpp"
#include "platform/ui/view.hpp"

class GVElasticAnimation : public std::enable_shared_from_this<GVElasticAnimation> {
 public:
  static constexpr double kStartScale = 0.12;
  static constexpr double kStage1Seconds = 0.133;
  static constexpr double kStage1Scale = 1.11;
  static constexpr double kStage2Seconds = 0.083;
  static constexpr double kStage2Scale = 0.95;
  static constexpr double kStage3Seconds = 0.083;

  // `selector` runs when the last stage ends (nothing when empty). `anchorPoint` is relative to
  // the view's frame origin and used only by updateFrame.
  void startAnimation(std::shared_ptr<platform::View> view, platform::Point anchorPoint,
                      std::function<void()> selector = {});

  // The stop callbacks that chain the stages; each runs whether or not its stage finished.
  void animationDidStop1(bool finished);
  void animationDidStop2(bool finished);
  void animationDidStop3(bool finished);

  // Sets the view's frame to the starting frame scaled by `scale` about the anchor point.
  void updateFrame(double scale);

  const std::shared_ptr<platform::View>& view() const { return view_; }
  void setView(std::shared_ptr<platform::View> view) { view_ = std::move(view); }

 private:
  using StopCallback = void (GVElasticAnimation::*)(bool);
  void runStage(double seconds, const platform::AffineTransform& transform, StopCallback next);

  std::shared_ptr<platform::View> view_;
  platform::Point anchorPoint_;
  platform::Rect backupFrame_;
  std::function<void()> selector_;
  std::shared_ptr<GVElasticAnimation> self_;  // alive until the last stage ends
};
