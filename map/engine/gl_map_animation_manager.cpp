#include "map/engine/gl_map_animation_manager.hpp"

#include <algorithm>

#include "map/engine/gl_map_relative_key.hpp"

namespace {
constexpr size_t kMinimumRunningCapacity = 256;
}  // namespace

GLMapAnimationManager::~GLMapAnimationManager() {
  recording_ = false;
  bool scratch = false;
  // Completions may still commit or cancel: the walk stays open so nothing moves under it, and
  // animations committed meanwhile are ended here as well.
  enterIteration();
  for (size_t i = 0; i < running_.size(); ++i) {
    GLMapBasicAnimation* animation = running_[i].get();
    if (animation->finished()) continue;
    animation->setFinished(1);
    animation->finish(0, {}, scratch);
  }
  running_.clear();
  open_.reset();
}

void GLMapAnimationManager::begin() {
  open_ = GLMapMake<GLMapBasicAnimation>();
  beginFromCurrentState_ = false;
}

void GLMapAnimationManager::setDuration(double seconds) {
  if (open_) open_->setDuration(seconds == 0.0 ? GLMapBasicAnimation::kDefaultDurationSeconds : seconds);
}

void GLMapAnimationManager::setDelay(double seconds) {
  if (open_) open_->setDelay(seconds);
}

void GLMapAnimationManager::setCurve(int32_t curve) {
  if (open_) open_->setCurve(curve);
}

void GLMapAnimationManager::setBeginFromCurrentState(bool flag) {
  if (open_) beginFromCurrentState_ = flag;
}

void GLMapAnimationManager::setCompletion(GLMapAnimationCompletion completion, void* context) {
  if (open_) open_->setCompletion(std::move(completion), context);
}

void GLMapAnimationManager::setOrAnimate(GLMapKeyValueObject* target, std::string_view key, GLMapValue to,
                                         GLMapValue by) {
  if (!target) return;
  const bool keepReachedValue = beginFromCurrentState_ || (!to.hasValue() && by.hasValue());
  cancel(target, key, keepReachedValue);
  if (open_ && recording_) {
    open_->addEntry(target, key, target->valueForKey(key), to, by);
  } else if (to.hasValue()) {
    target->setValueForKey(key, to);
  } else if (by.hasValue()) {
    target->setValueForKey(GLMapRelativeKey(key).view(), by);
  }
}

void GLMapAnimationManager::commit() {
  if (!open_) return;
  if (running_.size() == running_.capacity()) {
    running_.reserve(std::max(kMinimumRunningCapacity, 2 * running_.size()));
  }
  running_.push_back(std::move(open_));
  open_.reset();
}

void GLMapAnimationManager::cancel(GLMapKeyValueObject* target, std::string_view key, bool skipKey) {
  // Completions called from here apply their changes at once.
  const bool wasRecording = recording_;
  recording_ = false;
  enterIteration();
  bool scratch = false;
  for (size_t i = 0; i < running_.size(); ++i) {
    GLMapBasicAnimation* animation = running_[i].get();
    if (animation->finished() || !animation->hasEntry(target, key)) continue;
    animation->setFinished(1);
    animation->finish(0, skipKey ? key : std::string_view{}, scratch);
  }
  leaveIteration();
  recording_ = wasRecording;
}

void GLMapAnimationManager::step(double timeSeconds, bool& dirty) {
  enterIteration();
  // Animations committed by completions during this walk start on the next step.
  const size_t count = running_.size();
  for (size_t i = 0; i < count; ++i) {
    GLMapBasicAnimation* animation = running_[i].get();
    if (animation->finished() || animation->step(timeSeconds, dirty) != 1) continue;
    animation->setFinished(1);
    animation->finish(1, {}, dirty);
  }
  leaveIteration();
}

void GLMapAnimationManager::leaveIteration() {
  if (--iterating_ != 0) return;
  // The ended animations are released only once the list is whole again, in case releasing one
  // lets go of a target that calls back in here.
  std::vector<GLMapRef<GLMapBasicAnimation>> ended;
  auto kept = running_.begin();
  for (auto& animation : running_) {
    if (animation->finished()) {
      ended.push_back(std::move(animation));
    } else {
      *kept++ = std::move(animation);
    }
  }
  running_.erase(kept, running_.end());
}
