#pragma once
// Animations of one layer property and the groups that report their end. A view animation
// (a block or a begin/commit pair) makes one AnimationGroup; every property it changes gets a
// PropertyAnimation in that group, and the group's completion runs once all of them stopped,
// with finished = false when any was removed or replaced before its end.
//
// Time is the monotonic time of platform::Clock, so a ManualClock steps animations.
// Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/ui/animation_curve.hpp"

namespace platform {

class Layer;

enum class LayerProperty { Position, Bounds, Opacity, Transform, BackgroundColor, TransitionProgress };

// How a view's content changes during a view transition.
enum class TransitionKind { None, FlipFromLeft, FlipFromRight, CrossDissolve };

// The key an animation of the property is stored under ("position", "opacity", ...).
const char* layerPropertyKey(LayerProperty property);

class AnimationGroup : public std::enable_shared_from_this<AnimationGroup> {
 public:
  using Completion = std::function<void(bool finished)>;
  explicit AnimationGroup(Completion completion) : completion_(std::move(completion)) {}
  ~AnimationGroup();

  // A member animation started; the group ends `seconds` after now at the latest.
  void addMember(const std::shared_ptr<Layer>& layer, const std::string& key, uint64_t animationId,
                 double endsAfterSeconds);
  // A member was removed before its end (replaced, or removed from its layer).
  void memberInterrupted();
  // A member was replaced by a later change in the same animation.
  void memberReplaced();
  // Called once the group has been given all its members: an empty group completes on the next
  // pass of the main run loop.
  void seal();
  bool isDone() const { return done_; }

 private:
  void finishNaturally();
  void complete();

  struct Member {
    std::weak_ptr<Layer> layer;
    std::string key;
    uint64_t id;
  };
  Completion completion_;
  std::vector<Member> members_;
  int pending_ = 0;
  bool finished_ = true;
  bool sealed_ = false;
  bool done_ = false;
  double latestEnd_ = 0;  // monotonic
  PerformHandle endTimer_;
};

// One running animation of a property.
struct PropertyAnimation {
  AnimatedValue from;
  AnimatedValue to;
  double beginTime = 0;  // monotonic
  double duration = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  double repeatCount = 0;  // 0 and 1 play once; infinity repeats until removed
  bool autoreverses = false;
  // After its end the property shows its model value (true) or keeps `to` (false).
  bool removedOnCompletion = true;
  bool allowsUserInteraction = false;
  uint64_t id = 0;
  std::shared_ptr<AnimationGroup> group;

  double activeDuration() const;
  bool hasEnded(double now) const { return now >= beginTime + activeDuration(); }
  // The value at `now`; nullopt once the animation has ended and is removed on completion.
  std::optional<AnimatedValue> valueAt(double now) const;
};

// An explicit animation added to a layer by key ("opacity" or "transform"); it does not change
// the layer's model value: once it ends the layer shows its model value again, unless
// removedOnCompletion is off.
struct BasicAnimation {
  LayerProperty property = LayerProperty::Opacity;
  std::optional<AnimatedValue> fromValue;  // the current presentation value when unset
  std::optional<AnimatedValue> toValue;    // the model value when unset
  double duration = 0.25;
  double beginDelaySeconds = 0;
  AnimationCurve curve = AnimationCurve::Linear;
  double repeatCount = 0;
  bool autoreverses = false;
  bool removedOnCompletion = true;
  std::function<void(bool finished)> didStop;
};

uint64_t nextAnimationId();

}  // namespace platform
