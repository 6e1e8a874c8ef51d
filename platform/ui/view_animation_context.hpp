#pragma once
// The view animation being described: between the start and the end of an animation block (or
// a begin/commit pair), changes of animatable layer properties become animations of one group.
// Contexts nest; the innermost one describes the changes. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/animation_curve.hpp"
#include "platform/ui/layer_animation.hpp"

namespace platform {

class Layer;

class ViewAnimationContext {
 public:
  struct Settings {
    double durationSeconds = 0.2;
    double delaySeconds = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    bool beginFromCurrentState = false;
    bool allowUserInteraction = false;
    double repeatCount = 0;
    bool autoreverses = false;
  };

  // The context that changes are recorded in, or null when none is open or animations are off.
  static ViewAnimationContext* active();
  // Whether view animations run at all; off, every change is immediate (completions still run,
  // with finished = true). On by default.
  static bool animationsEnabled();
  static void setAnimationsEnabled(bool enabled);

  // Opens a context on top of the stack; it stays open until close().
  static ViewAnimationContext& open(Settings settings, AnimationGroup::Completion completion);
  // Closes the innermost context: its animations start and its completion is armed.
  static void close();
  // The innermost open context (also when animations are off), or null.
  static ViewAnimationContext* innermost();

  // The settings apply to every change of the context when it closes (the begin/commit form
  // sets them after its changes, too).
  Settings& settings() { return settings_; }
  void propertyChanged(Layer& layer, LayerProperty property, const AnimatedValue& oldValue,
                       const AnimatedValue& newValue);

  ViewAnimationContext(Settings settings, AnimationGroup::Completion completion);

 private:
  struct Change {
    std::weak_ptr<Layer> layer;
    LayerProperty property;
    AnimatedValue oldValue;
    AnimatedValue onScreen;  // the presentation value when the change was made
    AnimatedValue newValue;
  };
  void start();

  Settings settings_;
  std::shared_ptr<AnimationGroup> group_;
  std::vector<Change> changes_;
};

// Runs `changes` with animations off (nested contexts included), as a plain change.
void performWithoutAnimation(const std::function<void()>& changes);

}  // namespace platform
