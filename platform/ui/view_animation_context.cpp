/*
 * Records changes of layer properties in a stack of open contexts and turns them into property
 * animations when a context closes. active() hands out the top context, or null while animations
 * are disabled or suppressed; propertyChanged() merges changes into its list, and close() pops it
 * and has start() build the animations. The stack, the enabled flag and the suppression depth are
 * process-wide statics without locks, so open() and close() must be paired on one thread.
 */
#include "platform/ui/view_animation_context.hpp"

#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/ui/layer.hpp"

namespace platform {
namespace {

std::vector<std::unique_ptr<ViewAnimationContext>>& stack() {
  static std::vector<std::unique_ptr<ViewAnimationContext>> contexts;
  return contexts;
}

bool& enabledFlag() {
  static bool enabled = true;
  return enabled;
}

int& suppressed() {
  static int depth = 0;
  return depth;
}

}  // namespace

ViewAnimationContext::ViewAnimationContext(Settings settings, AnimationGroup::Completion completion)
    : settings_(settings), group_(std::make_shared<AnimationGroup>(std::move(completion))) {}

ViewAnimationContext* ViewAnimationContext::active() {
  if (!enabledFlag() || suppressed() > 0 || stack().empty()) return nullptr;
  return stack().back().get();
}

ViewAnimationContext* ViewAnimationContext::innermost() {
  return stack().empty() ? nullptr : stack().back().get();
}

bool ViewAnimationContext::animationsEnabled() { return enabledFlag(); }
void ViewAnimationContext::setAnimationsEnabled(bool enabled) { enabledFlag() = enabled; }

ViewAnimationContext& ViewAnimationContext::open(Settings settings, AnimationGroup::Completion completion) {
  stack().push_back(std::make_unique<ViewAnimationContext>(settings, std::move(completion)));
  return *stack().back();
}

void ViewAnimationContext::close() {
  if (stack().empty()) return;
  // Taken off the stack before start(), so whatever start() calls no longer sees this context as
  // the innermost one.
  std::unique_ptr<ViewAnimationContext> context = std::move(stack().back());
  stack().pop_back();
  context->start();
}

void ViewAnimationContext::propertyChanged(Layer& layer, LayerProperty property, const AnimatedValue& oldValue,
                                           const AnimatedValue& newValue) {
  for (Change& c : changes_) {
    // One entry per layer and property: the first old value stays and only the target moves, so
    // alpha 1 to 0.5 and then 0.5 to 0 is recorded as 1 to 0.
    if (c.property == property && c.layer.lock().get() == &layer) {
      c.newValue = newValue;
      return;
    }
  }
  changes_.push_back({layer.weak_from_this(), property, oldValue, layer.presentationValue(property, oldValue), newValue});
}

void ViewAnimationContext::start() {
  double beginTime = Clock::current()->monotonicTime() + settings_.delaySeconds;
  if (settings_.durationSeconds > 0 && enabledFlag()) {
    for (Change& c : changes_) {
      auto layer = c.layer.lock();
      // Layers are held weakly, so one that was destroyed before the close is skipped.
      if (!layer || c.oldValue == c.newValue) continue;
      PropertyAnimation a;
      // From what is on screen now (a running animation's value) or from the last set value.
      a.from = settings_.beginFromCurrentState ? c.onScreen : c.oldValue;
      a.to = c.newValue;
      a.beginTime = beginTime;
      a.duration = settings_.durationSeconds;
      a.curve = settings_.curve;
      a.repeatCount = settings_.repeatCount;
      a.autoreverses = settings_.autoreverses;
      a.allowsUserInteraction = settings_.allowUserInteraction;
      a.id = nextAnimationId();
      a.group = group_;
      layer->addPropertyAnimation(c.property, layerPropertyKey(c.property), std::move(a));
    }
  }
  // The group is sealed even when the loop was skipped or added nothing.
  group_->seal();
}

void performWithoutAnimation(const std::function<void()>& changes) {
  // A depth rather than a flag, so calls can nest: an inner call that returns takes it from 2 to
  // 1, and active() still gives null. The catch block restores it when `changes` throws.
  ++suppressed();
  try {
    changes();
  } catch (...) {
    --suppressed();
    throw;
  }
  --suppressed();
}

}  // namespace platform
