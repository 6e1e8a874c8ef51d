#pragma once
// iFlyTTSManager: spoken output of navigation. A text is synthesized whole into memory (16 kHz
// mono 16-bit PCM, after a 0.72 s chime when asked for) and then played through an output queue
// of two 65,536-byte buffers. Speech never interrupts itself and yields to other applications'
// audio: while either plays, a new text is refused and the guidance engine offers it again on a
// later fix. An interruption of the audio session (a call) stops it; nothing is resumed.
//
// Without a speech engine (espeak-ng missing or without its voice) every text is taken as spoken
// and only the chime plays, with the reason logged once, so navigation goes on without words.
//
// Main thread only; the queue's buffer callbacks come on the main run loop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_output_queue.hpp"

class iFlyTTSManager {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr size_t kBufferBytes = 65536;
  static constexpr size_t kChimeBytes = 23040;

  static iFlyTTSManager& defaultManager();

  iFlyTTSManager();
  ~iFlyTTSManager();
  iFlyTTSManager(const iFlyTTSManager&) = delete;
  iFlyTTSManager& operator=(const iFlyTTSManager&) = delete;

  // False while speech or other audio plays; true for no text (nothing happens) and once the
  // text is playing. An empty text with the chime plays the chime alone.
  bool speak(const std::optional<std::string>& text, bool dingdong);
  void stop();
  bool isPlaying() const;
  bool isOtherAudioPlaying();
  void isOtherAudioPlayingDidChange(bool flag);

  const std::vector<int16_t>& dataOutput() const { return dataOutput_; }
  int32_t dataOutPosition() const { return dataOutPosition_; }
  bool oldIsOtherAudioPlaying() const { return oldIsOtherAudioPlaying_; }

  // Where the audio goes. With a file target, utterance n goes to "<stem>-<n>.wav" beside it,
  // so that every prompt of a run can be read back.
  void setOutputTarget(platform::AudioOutputTarget target);
  int utteranceCount() const { return utteranceCount_; }
  // The samples of the chime (0.72 s).
  static const std::vector<int16_t>& chime();

 private:
  void play();
  void setupAudio();
  void fillBuffer(platform::AudioOutputQueue& queue);
  platform::AudioOutputTarget nextTarget();

  std::shared_ptr<platform::AudioOutputQueue> aq_;
  std::vector<int16_t> dataOutput_;
  int32_t dataOutPosition_ = 0;  // bytes
  bool oldIsOtherAudioPlaying_ = false;
  platform::AudioOutputTarget target_ = platform::AudioOutputTarget::automatic();
  int utteranceCount_ = 0;
};
