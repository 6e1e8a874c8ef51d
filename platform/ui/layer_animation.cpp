/*
 * Works out what an animation shows at a given time and tracks when a group of them has stopped.
 * Members are counted as they join; seal() then queues completion for an empty group, sets one
 * timer for the latest end, or sets none if a member repeats forever. Natural end and interruption
 * both lead to complete(), which runs the completion at most once.
 */
#include "platform/ui/layer_animation.hpp"

#include <cmath>

#include "platform/foundation/clock.hpp"
#include "platform/ui/layer.hpp"

namespace platform {

const char* layerPropertyKey(LayerProperty property) {
  switch (property) {
    case LayerProperty::Position: return "position";
    case LayerProperty::Bounds: return "bounds";
    case LayerProperty::Opacity: return "opacity";
    case LayerProperty::Transform: return "transform";
    case LayerProperty::BackgroundColor: return "backgroundColor";
    case LayerProperty::TransitionProgress: return "transition";
  }
  return "";
}

uint64_t nextAnimationId() {
  static uint64_t next = 0;
  // Ids start at 1, so the default id of 0 is never handed out.
  return ++next;
}

double PropertyAnimation::activeDuration() const {
  // Counts below 1 play one full cycle. A duration of 0.25 with 3 repeats and autoreverse lasts
  // 1.5 seconds.
  double cycles = repeatCount > 1 ? repeatCount : 1;
  return duration * cycles * (autoreverses ? 2 : 1);
}

std::optional<AnimatedValue> PropertyAnimation::valueAt(double now) const {
  double elapsed = now - beginTime;
  if (elapsed < 0) return from;  // a delayed animation shows its start value while it waits
  // Catching a zero duration here also keeps it out of the divisions below.
  if (duration <= 0 || elapsed >= activeDuration()) {
    if (removedOnCompletion) return std::nullopt;
    return autoreverses ? from : to;
  }
  double cycle = autoreverses ? 2 * duration : duration;
  double local = std::fmod(elapsed, cycle);
  double t = local / duration;
  // The second half of an autoreversing cycle runs backwards: duration 1 and elapsed 1.75 give t =
  // 0.25.
  if (t > 1) t = 2 - t;
  return interpolate(from, to, applyCurve(curve, t));
}

AnimationGroup::~AnimationGroup() { endTimer_.cancel(); }

void AnimationGroup::addMember(const std::shared_ptr<Layer>& layer, const std::string& key,
                               uint64_t animationId, double endsAfterSeconds) {
  members_.push_back({layer, key, animationId});
  ++pending_;
  double end = Clock::current()->monotonicTime() + endsAfterSeconds;
  // Endless members are left out, so latestEnd_ stays finite.
  if (std::isfinite(end) && end > latestEnd_) latestEnd_ = end;
}

void AnimationGroup::seal() {
  if (sealed_) return;
  sealed_ = true;
  // The scheduled work keeps the group alive, so a completion runs even when every view it
  // animated went away.
  auto self = shared_from_this();
  if (pending_ == 0) {
    RunLoop::main().perform([self] { self->complete(); });
    return;
  }
  bool allFinite = true;
  for (auto& m : members_) {
    auto layer = m.layer.lock();
    if (!layer) continue;
    if (auto* a = layer->animationForId(m.id); a && !std::isfinite(a->activeDuration())) allFinite = false;
  }
  if (!allFinite) return;  // repeats until removed
  double delay = std::max(0.0, latestEnd_ - Clock::current()->monotonicTime());
  endTimer_ = RunLoop::main().performAfterDelay(this, delay, [self] { self->finishNaturally(); });
}

void AnimationGroup::finishNaturally() {
  auto keepAlive = shared_from_this();
  for (auto& m : members_) {
    if (auto layer = m.layer.lock()) layer->finishAnimation(m.key, m.id);
  }
  pending_ = 0;
  complete();
}

void AnimationGroup::memberInterrupted() {
  finished_ = false;
  if (pending_ > 0) --pending_;
  // Before sealing, a count of zero is not the end, as more members may join.
  if (pending_ == 0 && sealed_ && !done_) {
    endTimer_.cancel();
    // The completion runs after the code that interrupted the animation, as a fresh event.
    auto self = shared_from_this();
    RunLoop::main().perform([self] { self->complete(); });
  }
}

void AnimationGroup::memberReplaced() {
  // No completion check: addPropertyAnimation adds the replacement right after this.
  if (pending_ > 0) --pending_;
}

void AnimationGroup::complete() {
  if (done_) return;
  // Set before the callback runs, so a nested or already queued call returns early.
  done_ = true;
  endTimer_.cancel();
  auto completion = std::move(completion_);
  if (completion) completion(finished_);
}

}  // namespace platform
