#pragma once
// The end-of-speech engine: cuts 16-bit PCM into 20 ms frames, runs VADEnergy on each and turns
// its state changes and the silence that follows speech into events (mfe_interface.hpp has the
// codes). Plain C++; one thread at a time.
#include <cstdint>
#include <vector>

#include "voice/VAD/vad_energy.hpp"

struct VADResult {
  int code = 0;
  int position = 0;  // sample offset, within the call's samples, of the end of the raising frame
};

class MfeEngine {
 public:
  static constexpr int64_t kEarliestEndCheckMicros = 700'000;
  static constexpr int64_t kPauseMicros = 500'000;

  MfeEngine(int sampleRate, int64_t silentTimeMicros, int64_t timeoutMicros);

  void start();
  void stop() { vad_.stop(); }
  // Processes the samples; the events stay valid until the next call.
  const std::vector<VADResult>& process(const int16_t* samples, int count);

  const VADEnergy& detector() const { return vad_; }
  int frameSize() const { return frameSize_; }
  size_t carriedSamples() const { return carry_.size(); }

 private:
  void processOneFrame(const int16_t* frame, int endPosition);

  int sampleRate_;
  int frameSize_;
  int64_t silentTimeMicros_;
  int64_t timeoutMicros_;
  int64_t speechStartMicros_ = -1;
  int64_t speechEndMicros_ = -1;
  int64_t currentTimeMicros_ = 0;
  int previousState_ = VADEnergy::Silence;
  bool pauseArmed_ = false;
  bool endPending_ = false;
  bool speechSeen_ = false;
  std::vector<VADResult> events_;
  std::vector<int16_t> carry_;  // less than one frame
  std::vector<int16_t> joined_;
  VADEnergy vad_;
};
