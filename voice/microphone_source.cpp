/*
 * Keeps one process-wide audio source that is replaced and read under a mutex.
 */
#include "voice/microphone_source.hpp"

#include <mutex>

namespace {

struct Shared {
  std::mutex mutex;
  platform::AudioInputSource source;
};

Shared& shared() {
  // Allocated on first use and never deleted, so it stays usable while other statics are being
  // destroyed.
  static Shared* value = new Shared;
  return *value;
}

}  // namespace

void setMicrophoneSource(platform::AudioInputSource source) {
  std::lock_guard lock(shared().mutex);
  shared().source = std::move(source);
}

platform::AudioInputSource microphoneSource() {
  std::lock_guard lock(shared().mutex);
  return shared().source;
}
