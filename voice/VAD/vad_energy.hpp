#pragma once
// A frame-energy voice activity detector: each frame's standard deviation against an adaptive
// threshold gives a voiced flag; a short history of flags drives a four-state machine (silence,
// onset, speech, hangover). Times are microseconds from the start of the utterance.
//
// Plain C++; one thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

struct VADEnergyParams {
  float frameTime = 0.01f;       // seconds per frame; sizes the history and the learning phase
  float frameStep = 0.01f;       // not read by the detector
  float onsetWindow = 0.15f;     // window of the onset checks
  float speechWindow = 0.4f;     // window of the speech checks
  float hangoverWindow = 0.15f;  // window of the hangover check
  float hangoverMargin = 0.12f;  // the hangover limit is hangoverWindow - hangoverMargin
  float initialLevel = 150;      // starting threshold and levels
  float levelFloor = 50;         // lowest threshold
  float learnTime = 0.2f;        // noise-learning phase
  float sampleRate = 8000;       // stored only
  float onsetVoiced = 0.09f;     // voiced time within onsetWindow that leaves silence
  float confirmVoiced = 0.075f;  // voiced time within onsetWindow that confirms speech
  float keepVoiced = 0.1f;       // voiced time within speechWindow that keeps speech going
  float startupGate = 0.25f;     // frames earlier than this are never voiced
};

// An owning holder, as the detector's history is kept.
template <class T>
using SmartPointer = std::unique_ptr<T>;

class VADEnergy {
 public:
  enum State : int { Silence = 10, Onset = 11, Speech = 12, Hangover = 13, Stopped = 14 };

  struct HistoryResult {
    struct DecisionResult {
      int voiced = -1;  // -1 (not yet written) counts as voiced
      int64_t timeMicros = 0;
    };
    std::vector<DecisionResult> ring;
    size_t writeIndex = 0;
  };

  struct Decision {
    int state = Silence;
    int64_t timeMicros = 0;  // of the newest history entry
  };

  VADEnergy();
  virtual ~VADEnergy() = default;

  void configure(const VADEnergyParams& params);
  void reset();
  void processFrame(int64_t timeMicros, const int16_t* samples, int count);
  Decision decision() const;
  void stop() { state_ = Stopped; }
  // Seconds of voiced frames among the newest entries of the history within the window.
  float voicedTime(float windowSeconds) const;

  int state() const { return state_; }
  float threshold() const { return threshold_; }
  float noiseLevel() const { return noiseLevel_; }
  float speechLevel() const { return speechLevel_; }

 private:
  void stepState(bool& skipAdaptation);
  void adapt(bool voiced, double energy);
  void learnNoise(double energy);

  int state_ = Silence;
  float hangoverLimit_ = 0;
  int64_t currentTimeMicros_ = 0;
  int64_t learnFrames_ = 0;
  int64_t frameCounter_ = 0;
  float historyWindow_ = 0;
  float sampleRate_ = 0;
  SmartPointer<HistoryResult> history_;
  VADEnergyParams params_;
  float threshold_ = 0;
  float noiseLevel_ = 0;
  float speechLevel_ = 0;
  int64_t gateStartMicros_ = 0;
};
