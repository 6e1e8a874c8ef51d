/*
 * Classifies audio frames as voiced or not and smooths those flags into a speech state.
 * processFrame() compares the frame's energy with a threshold left by earlier frames, records the
 * flag in a ring, steps the state from the voiced time in recent windows, and only then adapts the
 * threshold and the noise level. configure() sizes the ring through reset(), which also begins a
 * new utterance.
 */
#include "voice/VAD/vad_energy.hpp"

#include <algorithm>
#include <cmath>

namespace {

int64_t toMicros(float seconds) { return static_cast<int64_t>(static_cast<double>(seconds) * 1e6); }

// The frame's standard deviation: integer sums, the rest in double precision.
double frameEnergy(const int16_t* samples, int count) {
  if (count <= 0) return 0;
  // A full-scale sample squares to 2^30, so a 32-bit sum could overflow at the second one.
  int64_t sum = 0;
  int64_t squares = 0;
  for (int i = 0; i < count; ++i) {
    sum += samples[i];
    squares += static_cast<int64_t>(samples[i]) * samples[i];
  }
  const double mean = static_cast<double>(sum) / count;
  const double variance = static_cast<double>(squares) / count - mean * mean;
  // Rounding can leave the variance of a constant frame slightly negative, which would make the
  // root NaN.
  return variance > 0 ? std::sqrt(variance) : 0.0;
}

}  // namespace

VADEnergy::VADEnergy() : history_(std::make_unique<HistoryResult>()) { configure(VADEnergyParams{}); }

void VADEnergy::configure(const VADEnergyParams& params) {
  params_ = params;
  // Must be set before reset(), which sizes the ring from it.
  historyWindow_ = std::max({params.onsetWindow, params.speechWindow, params.hangoverWindow});
  sampleRate_ = params.sampleRate;
  reset();
  hangoverLimit_ = std::max(0.0f, params.hangoverWindow - params.hangoverMargin);
  gateStartMicros_ = 0;
  // Comes after reset(), which would overwrite it with half the initial level.
  noiseLevel_ = params.initialLevel / 0.2f;
  learnFrames_ = params.frameTime > 0 ? static_cast<int64_t>(params.learnTime / params.frameTime) : 0;
  frameCounter_ = 0;
}

void VADEnergy::reset() {
  state_ = Silence;
  gateStartMicros_ = 0;
  threshold_ = params_.initialLevel;
  noiseLevel_ = params_.initialLevel * 0.5f;
  speechLevel_ = params_.initialLevel;
  frameCounter_ = 0;
  // A 0.4 s window of 0.02 s frames gives 20 entries. At least one is kept because the index
  // arithmetic takes the remainder by the ring size.
  const float entries = params_.frameTime > 0 ? historyWindow_ / params_.frameTime + 0.5f : 1.0f;
  history_->ring.assign(std::max<size_t>(1, static_cast<size_t>(entries)), HistoryResult::DecisionResult{});
  history_->writeIndex = 0;
}

VADEnergy::Decision VADEnergy::decision() const {
  const auto& ring = history_->ring;
  const size_t newest = (history_->writeIndex + ring.size() - 1) % ring.size();
  return {state_, ring[newest].timeMicros};
}

float VADEnergy::voicedTime(float windowSeconds) const {
  const auto& ring = history_->ring;
  const size_t n = ring.size();
  size_t current = (history_->writeIndex + n - 1) % n;
  // Each voiced entry adds the gap back to its predecessor, even where that gap begins before the
  // window. With 20 ms frames, the newest at 1.00 s and a 0.15 s window, the entries from 0.86 s
  // on count, up to 0.16 s in all. Unwritten entries have time 0, which is never above start, so
  // they end the walk.
  const int64_t start = std::max<int64_t>(0, ring[current].timeMicros - toMicros(windowSeconds));
  int64_t voicedMicros = 0;
  for (size_t step = 0; step + 1 < n && ring[current].timeMicros > start; ++step) {
    const size_t previous = (current + n - 1) % n;
    if (ring[current].voiced != 0) voicedMicros += ring[current].timeMicros - ring[previous].timeMicros;
    current = previous;
  }
  return static_cast<float>(voicedMicros) / 1e6f;
}

void VADEnergy::processFrame(int64_t timeMicros, const int16_t* samples, int count) {
  currentTimeMicros_ = timeMicros;
  const double energy = frameEnergy(samples, count);
  const int64_t gate = std::llround(static_cast<double>(params_.startupGate) * 1e6);
  // By default the gate keeps frames before 0.25 s unvoiced; the fixed 500 applies even when the
  // adaptive threshold has sunk below it.
  const bool voiced = timeMicros - gateStartMicros_ >= gate && energy > threshold_ && energy > 500;

  auto& ring = history_->ring;
  ring[history_->writeIndex] = {voiced ? 1 : 0, timeMicros};
  history_->writeIndex = (history_->writeIndex + 1) % ring.size();

  bool skipAdaptation = false;
  stepState(skipAdaptation);
  if (!skipAdaptation) adapt(voiced, energy);
  if (threshold_ < params_.levelFloor) threshold_ = params_.levelFloor;
  learnNoise(energy);
  ++frameCounter_;
}

void VADEnergy::stepState(bool& skipAdaptation) {
  switch (state_) {
    case Silence:
      // With 20 ms frames and the default limits, five voiced frames (0.10 s) in the window are
      // needed, as four give only 0.08 s.
      if (voicedTime(params_.onsetWindow) > params_.onsetVoiced) {
        state_ = Onset;
        skipAdaptation = true;
      }
      break;
    case Onset:
      if (voicedTime(params_.onsetWindow) > params_.confirmVoiced) {
        state_ = Speech;
      } else if (params_.confirmVoiced != 0) {
        state_ = Silence;
      }
      break;
    case Speech:
      if (voicedTime(params_.speechWindow) < params_.keepVoiced) {
        state_ = Hangover;
        skipAdaptation = true;
      }
      break;
    case Hangover:
      // Renewed speech also leaves through Silence, so it has to pass Onset again before it counts
      // as Speech.
      if (voicedTime(params_.hangoverWindow) <= hangoverLimit_ ||
          voicedTime(params_.speechWindow) >= params_.keepVoiced) {
        state_ = Silence;
      }
      break;
    // Stopped ends up here and therefore holds until reset().
    default:
      break;
  }
}

void VADEnergy::adapt(bool voiced, double energy) {
  if (state_ == Silence && !voiced) {
    // Settles at twice the background energy: from 1000 with energy 200 it moves to 988, heading
    // for 400.
    threshold_ = static_cast<float>(0.98 * threshold_ + 2 * 0.02 * energy);
    speechLevel_ = threshold_;
  } else if (state_ == Speech && voiced) {
    speechLevel_ = energy < speechLevel_ ? static_cast<float>(0.99 * speechLevel_ + 0.01 * energy)
                                         : static_cast<float>(0.95 * speechLevel_ + 0.05 * energy);
    // Settles at 2 * noise + 0.6 * speech level, for example 1400 for levels of 100 and 2000.
    threshold_ = static_cast<float>(0.9 * threshold_ + 2 * 0.1 * (noiseLevel_ + 0.3 * speechLevel_));
  }
}

void VADEnergy::learnNoise(double energy) {
  if (frameCounter_ < learnFrames_) {
    const double r = static_cast<double>(frameCounter_) / static_cast<double>(learnFrames_);
    // The first frame has r = 0 and replaces the starting level entirely; later frames weigh less
    // and less.
    noiseLevel_ = static_cast<float>(r * noiseLevel_ + (1 - r) * energy);
    // A loud start is not taken for noise: 1000 is cut to 100, which gives a threshold of 200.
    if (noiseLevel_ > 400) noiseLevel_ *= 0.1f;
    threshold_ = std::max(2 * noiseLevel_, params_.levelFloor);
  } else if (energy <= noiseLevel_) {
    noiseLevel_ = static_cast<float>(0.95 * noiseLevel_ + 0.05 * energy);
  } else {
    // Rising fifty times more slowly than it falls keeps speech from lifting the noise level much.
    noiseLevel_ = static_cast<float>(0.999 * noiseLevel_ + 0.001 * energy);
  }
}
