/*
 * Joins samples left over from the previous call to the new block, cuts the result into whole
 * frames and derives events from how the detector's state changes between frames. process() feeds
 * each frame to processOneFrame(), which compares the new state with previousState_ and measures
 * silence on a clock advanced by the frame length. Times count from the last start(), while event
 * positions count from the current block.
 */
#include "voice/VAD/mfe_engine.hpp"

#include <algorithm>

MfeEngine::MfeEngine(int sampleRate, int64_t silentTimeMicros, int64_t timeoutMicros)
    : sampleRate_(sampleRate > 0 ? sampleRate : 16000),
      frameSize_(std::max(1, sampleRate_ / 50)),
      silentTimeMicros_(silentTimeMicros),
      timeoutMicros_(timeoutMicros) {
  VADEnergyParams params;
  params.frameTime = 0.02f;
  params.frameStep = 0.02f;
  params.initialLevel = 1000;
  params.sampleRate = static_cast<float>(sampleRate_);
  vad_.configure(params);
  events_.reserve(5);
  carry_.reserve(static_cast<size_t>(frameSize_));
}

void MfeEngine::start() {
  previousState_ = VADEnergy::Silence;
  currentTimeMicros_ = 0;
  pauseArmed_ = endPending_ = speechSeen_ = false;
  speechStartMicros_ = speechEndMicros_ = -1;
  vad_.reset();
}

const std::vector<VADResult>& MfeEngine::process(const int16_t* samples, int count) {
  events_.clear();
  if (!samples || count <= 0) return events_;
  const int carried = static_cast<int>(carry_.size());
  const int16_t* source = samples;
  int available = count;
  if (carried > 0) {
    joined_.assign(carry_.begin(), carry_.end());
    joined_.insert(joined_.end(), samples, samples + count);
    source = joined_.data();
    available += carried;
  }
  int offset = 0;
  // With 320-sample frames, 100 carried and 600 new samples, frames end at 320 and 640 of 700, so
  // the positions are 220 and 540 and 60 samples are carried on.
  for (; offset + frameSize_ <= available; offset += frameSize_) {
    processOneFrame(source + offset, offset + frameSize_ - carried);
  }
  carry_.assign(source + offset, source + available);
  return events_;
}

void MfeEngine::processOneFrame(const int16_t* frame, int endPosition) {
  vad_.processFrame(currentTimeMicros_, frame, frameSize_);
  currentTimeMicros_ += static_cast<int64_t>(frameSize_) * 1'000'000 / sampleRate_;
  const VADEnergy::Decision decision = vad_.decision();
  const int64_t t = decision.timeMicros;

  if (previousState_ == VADEnergy::Onset && decision.state == VADEnergy::Speech) {
    speechEndMicros_ = -1;
    endPending_ = false;
    pauseArmed_ = true;
    if (!speechSeen_) {
      speechSeen_ = true;
      speechStartMicros_ = t;
      events_.push_back({1, endPosition});
    }
  }
  if (previousState_ == VADEnergy::Hangover && decision.state == VADEnergy::Silence) {
    speechEndMicros_ = t;
    endPending_ = true;
  }
  // With a silent time of 2 s and speech ending at 3.0 s, 20 ms frames raise the pause at 3.52 s
  // and the end at 5.02 s, as both limits must be exceeded.
  if (t > kEarliestEndCheckMicros && endPending_) {
    const int64_t silence = t - speechEndMicros_;
    if (silence > kPauseMicros && silence < silentTimeMicros_ && pauseArmed_) {
      pauseArmed_ = false;
      events_.push_back({4, endPosition});
    }
    if (silence > silentTimeMicros_) {
      endPending_ = false;
      events_.push_back({2, endPosition});
    }
  }
  // The start time is -1 at first, so a 5 s time-out fires at exactly 5.0 s; moving it to t makes
  // the next one wait until 10.02 s.
  if (!speechSeen_ && t - speechStartMicros_ > timeoutMicros_) {
    speechStartMicros_ = speechEndMicros_ = t;
    events_.push_back({2, endPosition});
  }
  previousState_ = decision.state;
}
