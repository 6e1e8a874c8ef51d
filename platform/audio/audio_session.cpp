/*
 * Keeps the state of one shared audio session and tells registered owners when an interruption
 * starts or stops. An interruption forces the session inactive and blocks activation until it
 * ends. Its end does not reactivate anything, so a listener that wants sound again calls
 * setActive(true) from its handler. Handlers run synchronously inside beginInterruption and
 * endInterruption.
 */
#include "platform/audio/audio_session.hpp"

#include <array>
#include <vector>

#include "platform/foundation/never_destroyed.hpp"

namespace platform {

AudioSession& AudioSession::sharedInstance() {
  static NeverDestroyed<AudioSession> session;
  return *session;
}

bool AudioSession::setCategory(std::string_view category) {
  static constexpr std::array kCategories{AudioSessionCategoryAmbient, AudioSessionCategorySoloAmbient,
                                          AudioSessionCategoryPlayback, AudioSessionCategoryRecord,
                                          AudioSessionCategoryPlayAndRecord};
  for (auto known : kCategories) {
    if (known == category) {
      category_ = std::string(category);
      return true;
    }
  }
  return false;
}

bool AudioSession::setActive(bool active) {
  if (active && interrupted_) return false;
  active_ = active;
  return true;
}

void AudioSession::addInterruptionListener(const void* owner, InterruptionHandler handler) {
  listeners_[owner] = std::move(handler);
}

void AudioSession::removeInterruptionListener(const void* owner) { listeners_.erase(owner); }

void AudioSession::beginInterruption() {
  if (interrupted_) return;
  interrupted_ = true;
  active_ = false;
  notify(true);
}

void AudioSession::endInterruption() {
  if (!interrupted_) return;
  // Cleared before the listeners are told, so that setActive(true) called from a handler succeeds.
  interrupted_ = false;
  notify(false);
}

void AudioSession::notify(bool began) {
  // A listener may remove itself or others while it hears the news: call only those still there.
  std::vector<const void*> owners;
  // Owners added by a handler during this pass are not in the snapshot and first hear the next
  // event.
  for (const auto& [owner, handler] : listeners_) owners.push_back(owner);
  for (const void* owner : owners) {
    auto it = listeners_.find(owner);
    if (it == listeners_.end()) continue;
    // A copy, because a handler that removes its own owner erases the map entry while it is still
    // running.
    auto handler = it->second;
    handler(began);
  }
}

void AudioSession::resetForTesting() {
  category_ = std::string(AudioSessionCategorySoloAmbient);
  mixesWithOthers_ = false;
  active_ = false;
  otherAudioPlaying_ = false;
  interrupted_ = false;
  listeners_.clear();
}

}  // namespace platform
