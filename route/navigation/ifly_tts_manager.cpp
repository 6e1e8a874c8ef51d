/*
 * Turns a prompt into samples and plays them through a fresh audio queue for each utterance.
 * speak() builds the whole utterance in dataOutput_, and play() replaces the old queue, hands over
 * the first buffers and starts it. Later callbacks reach fillBuffer, which advances
 * dataOutPosition_ until the data runs out. An empty aq_ means that nothing is set up, and stop()
 * brings the object back to that state.
 */
#include "route/navigation/ifly_tts_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/audio/audio_session.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/speech/speech_synthesizer.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Two falling bell tones, each fading out, 0.36 s apiece.
std::vector<int16_t> makeChime() {
  // Sizes are in bytes and a sample takes two, so 23,040 bytes give 11,520 samples, 5,760 for each
  // tone at 16,000 a second.
  const size_t total = iFlyTTSManager::kChimeBytes / 2;
  std::vector<int16_t> samples(total);
  const size_t half = total / 2;
  for (size_t i = 0; i < total; ++i) {
    const bool first = i < half;
    const double t = double(first ? i : i - half) / iFlyTTSManager::kSampleRate;
    const double frequency = first ? 1318.5 : 1046.5;
    // The second factor ramps up over the first 2.5 ms (40 samples), so that a tone does not start
    // with a click; the exponential has fallen to about 0.04 when the tone ends after 0.36 s.
    const double envelope = std::exp(-t * 9.0) * std::min(1.0, t * 400.0);
    samples[i] = int16_t(std::lround(9000.0 * envelope * std::sin(2 * kPi * frequency * t)));
  }
  return samples;
}

}  // namespace

iFlyTTSManager& iFlyTTSManager::defaultManager() {
  static platform::NeverDestroyed<iFlyTTSManager> instance;
  return *instance;
}

iFlyTTSManager::iFlyTTSManager() {
  platform::AudioSession::sharedInstance().addInterruptionListener(this, [this](bool began) {
    if (began) stop();
  });
}

iFlyTTSManager::~iFlyTTSManager() {
  platform::AudioSession::sharedInstance().removeInterruptionListener(this);
  stop();
}

const std::vector<int16_t>& iFlyTTSManager::chime() {
  static const platform::NeverDestroyed<std::vector<int16_t>> samples(makeChime());
  return samples.get();
}

void iFlyTTSManager::setOutputTarget(platform::AudioOutputTarget target) {
  target_ = std::move(target);
  utteranceCount_ = 0;
}

bool iFlyTTSManager::isPlaying() const { return aq_ != nullptr && aq_->isRunning(); }

bool iFlyTTSManager::isOtherAudioPlaying() {
  if (aq_ == nullptr) return false;
  const bool playing = platform::AudioSession::sharedInstance().isOtherAudioPlaying();
  // The hook runs on a change only, so polling again while the state stays the same has no effect.
  if (playing != oldIsOtherAudioPlaying_) {
    oldIsOtherAudioPlaying_ = playing;
    isOtherAudioPlayingDidChange(playing);
  }
  return playing;
}

void iFlyTTSManager::isOtherAudioPlayingDidChange(bool flag) {
  if (!flag) stop();
}

bool iFlyTTSManager::speak(const std::optional<std::string>& text, bool dingdong) {
  platform::assertMainThread("iFlyTTSManager::speak");
  if (isPlaying() || isOtherAudioPlaying()) return false;
  if (!text) return true;
  std::vector<int16_t> speech;
  platform::Status synthesized = platform::SpeechSynthesizer::shared().synthesize(*text, speech);
  if (!synthesized.ok()) {
    // Without words the prompt still counts as spoken and its chime still sounds. The reason was
    // logged when the engine was found missing; a refused text is logged here.
    if (platform::SpeechSynthesizer::shared().isAvailable()) {
      platform::log(platform::LogLevel::Warning, "speech", synthesized.error().description);
    }
    speech.clear();
  }
  dataOutPosition_ = 0;
  dataOutput_.clear();
  if (dingdong) {
    dataOutput_ = chime();
  } else {
    dataOutput_.reserve(131072 / 2);
  }
  dataOutput_.insert(dataOutput_.end(), speech.begin(), speech.end());
  // With nothing to play, as for an empty result without a chime, the queue is left alone and the
  // text still counts as spoken.
  if (!dataOutput_.empty()) play();
  return true;
}

platform::AudioOutputTarget iFlyTTSManager::nextTarget() {
  ++utteranceCount_;
  if (target_.kind != platform::AudioOutputTarget::Kind::File) return target_;
  // The counter has already gone up, so with a target file run.wav the first utterance goes to
  // run-001.wav and the second to run-002.wav.
  std::filesystem::path numbered = target_.file;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "-%03d.wav", utteranceCount_);
  numbered.replace_filename(target_.file.stem().string() + suffix);
  return platform::AudioOutputTarget::toFile(numbered);
}

void iFlyTTSManager::setupAudio() {
  platform::AudioSession& session = platform::AudioSession::sharedInstance();
  (void)session.setActive(true);
  (void)session.setCategory(platform::AudioSessionCategoryPlayback);
  aq_ = platform::AudioOutputQueue::create(
      kSampleRate, [this](platform::AudioOutputQueue& queue, uint64_t) { fillBuffer(queue); }, nextTarget());
}

void iFlyTTSManager::fillBuffer(platform::AudioOutputQueue& queue) {
  if (&queue != aq_.get()) return;  // a buffer of a queue already torn down
  // dataOutPosition_ counts bytes while the vector is indexed in samples, hence the halving below.
  // 100,000 bytes go out as 65,536 and then 34,464; the third call finds nothing left and stops
  // the queue.
  const size_t totalBytes = dataOutput_.size() * 2;
  const size_t position = std::min(size_t(dataOutPosition_), totalBytes);
  const size_t bytes = std::min(kBufferBytes, totalBytes - position);
  if (bytes == 0) {
    queue.stop(false);
    return;
  }
  queue.enqueueBuffer(std::span<const int16_t>(dataOutput_.data() + position / 2, bytes / 2));
  dataOutPosition_ = int32_t(position + bytes);
}

void iFlyTTSManager::play() {
  stop();
  setupAudio();
  platform::AudioSession& session = platform::AudioSession::sharedInstance();
  (void)session.setActive(true);
  (void)session.setCategory(platform::AudioSessionCategoryPlayback);
  fillBuffer(*aq_);
  // The second buffer is filled only when data remains: with a short prompt this call would find
  // zero bytes and stop the queue before it was started.
  if (size_t(dataOutPosition_) < dataOutput_.size() * 2) fillBuffer(*aq_);
  aq_->setVolume(1.0);
  platform::Status started = aq_->start();
  if (!started.ok()) {
    platform::log(platform::LogLevel::Warning, "speech", "no audio output: " + started.error().description);
    stop();
  }
}

void iFlyTTSManager::stop() {
  if (aq_ == nullptr) return;
  platform::AudioSession& session = platform::AudioSession::sharedInstance();
  (void)session.setCategory(platform::AudioSessionCategoryPlayAndRecord);
  aq_->stop(true);
  // Once aq_ is empty, the identity check in fillBuffer turns away a late callback of this queue.
  aq_.reset();
  (void)session.setActive(false);
}
