#pragma once
// The application's audio session: its category, whether it is active, whether another
// application is playing, and interruptions (a call, an alarm). On this desktop nothing else
// competes for the sound card, so by default no other audio plays and nothing interrupts; tests
// and front ends set the flag and raise interruptions by hand. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view AudioSessionCategoryAmbient = "AudioSessionCategoryAmbient";
inline constexpr std::string_view AudioSessionCategorySoloAmbient = "AudioSessionCategorySoloAmbient";
inline constexpr std::string_view AudioSessionCategoryPlayback = "AudioSessionCategoryPlayback";
inline constexpr std::string_view AudioSessionCategoryRecord = "AudioSessionCategoryRecord";
inline constexpr std::string_view AudioSessionCategoryPlayAndRecord = "AudioSessionCategoryPlayAndRecord";

class AudioSession {
 public:
  using InterruptionHandler = std::function<void(bool began)>;

  static AudioSession& sharedInstance();

  const std::string& category() const { return category_; }
  // False (and nothing changes) for a name that is not one of the categories above.
  bool setCategory(std::string_view category);
  // Mixing with other applications' audio (the "mix with others" option of the categories).
  bool mixesWithOthers() const { return mixesWithOthers_; }
  void setMixesWithOthers(bool mixes) { mixesWithOthers_ = mixes; }

  bool isActive() const { return active_; }
  // Activating fails while an interruption lasts.
  bool setActive(bool active);

  bool isOtherAudioPlaying() const { return otherAudioPlaying_; }
  void setOtherAudioPlaying(bool playing) { otherAudioPlaying_ = playing; }

  // Listeners keyed by their owner's address; an owner removes itself when it goes away.
  void addInterruptionListener(const void* owner, InterruptionHandler handler);
  void removeInterruptionListener(const void* owner);
  // An interruption begins: the session becomes inactive and every listener hears it; when it
  // ends the listeners hear that (they reactivate the session themselves).
  void beginInterruption();
  void endInterruption();
  bool isInterrupted() const { return interrupted_; }

  void resetForTesting();

 private:
  void notify(bool began);

  std::string category_ = std::string(AudioSessionCategorySoloAmbient);
  bool mixesWithOthers_ = false;
  bool active_ = false;
  bool otherAudioPlaying_ = false;
  bool interrupted_ = false;
  std::map<const void*, InterruptionHandler> listeners_;
};

}  // namespace platform
