// The end-of-speech detector over generated signals: which events come at which 20 ms frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "voice/VAD/mfe_interface.hpp"

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 320;

enum class Kind { Silence, Tone, Noise };
struct Segment {
  double seconds;
  Kind kind;
  double amplitude;  // peak of a tone, standard deviation of noise
};

// A 220 Hz tone with a little vibrato stands in for voiced speech; noise is Gaussian.
std::vector<int16_t> signal(std::initializer_list<Segment> segments, double noiseFloor = 0) {
  std::vector<int16_t> samples;
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0, 1);
  for (const Segment& s : segments) {
    const int count = static_cast<int>(std::lround(s.seconds * kRate));
    for (int i = 0; i < count; ++i) {
      const double n = static_cast<double>(samples.size());
      double value = noiseFloor * gauss(random);
      if (s.kind == Kind::Tone) value += s.amplitude * std::sin(2 * M_PI * 220 * n / kRate + 0.3 * std::sin(n / 800));
      if (s.kind == Kind::Noise) value += s.amplitude * gauss(random);
      samples.push_back(static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0)));
    }
  }
  return samples;
}

struct Event {
  int code;
  int frame;  // index of the frame that raised it, from the start
  bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* out) { *out << "{" << e.code << " @" << e.frame << "}"; }

// Feeds the samples in 0.1 s chunks, as the recorder delivers them.
std::vector<Event> run(const std::vector<int16_t>& samples, int64_t silentMicros, int64_t timeoutMicros) {
  MfeHandle handle = nullptr;
  EXPECT_EQ(mfe_create(kRate, silentMicros, timeoutMicros, &handle), 0);
  mfe_start(handle);
  std::vector<Event> events;
  for (size_t at = 0; at < samples.size(); at += 1600) {
    const int count = static_cast<int>(std::min<size_t>(1600, samples.size() - at));
    const VADResult* raised = nullptr;
    const int n = mfe_process(handle, samples.data() + at, count, &raised);
    for (int i = 0; i < n; ++i) {
      events.push_back({raised[i].code, static_cast<int>((at + raised[i].position) / kFrame) - 1});
    }
  }
  mfe_free(handle);
  return events;
}

TEST(EndOfSpeech, EventsOverGeneratedSignals) {
  struct Case {
    const char* what;
    std::vector<int16_t> samples;
    int64_t silentMicros;
    std::vector<Event> expected;
  };
  const Case cases[] = {
      // t = frame × 20 ms. Speech frames 50–99: onset after five voiced frames (54), speech at 55;
      // fewer than five voiced frames in the last 0.4 s at 114 (hangover), silence at 115
      // (t = 2.30 s); the end once the silence passes 0.5 s: t = 2.82 s, frame 141.
      {"one second of speech", signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 3000}, {2, Kind::Silence, 0}}),
       500'000, {{1, 55}, {2, 141}}},
      {"the same over a noise floor", signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 3000}, {2, Kind::Silence, 0}}, 150),
       500'000, {{1, 55}, {2, 141}}},
      {"a quieter voice", signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 1200}, {2, Kind::Silence, 0}}),
       500'000, {{1, 55}, {2, 141}}},
      // Below the absolute floor of 500 nothing is ever voiced: only the time-out ends it.
      {"a voice too quiet to count", signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 600}, {10, Kind::Silence, 0}}),
       500'000, {{2, 500}}},
      // A gap of 0.3 s: the hangover ends at 115 but speech is confirmed again at 120, which
      // clears the pending end; the second burst ends at 149, so silence from 165 and the end at 191.
      {"speech resuming within the silent time",
       signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 3000}, {0.3, Kind::Silence, 0}, {0.7, Kind::Tone, 3000},
               {2, Kind::Silence, 0}}),
       500'000, {{1, 55}, {2, 191}}},
      // With a silent time of 1 s the pause comes at 0.5 s of silence and the end at 1 s.
      {"a long pause", signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 3000}, {3, Kind::Silence, 0}}),
       1'000'000, {{1, 55}, {4, 141}, {2, 166}}},
      // Frames before 0.25 s are never voiced: frame 13 (t = 0.26 s) is the first, onset at 17, speech at 18.
      {"speech from the first sample", signal({{1, Kind::Tone, 3000}, {2, Kind::Silence, 0}}),
       500'000, {{1, 18}, {2, 91}}},
      {"loud noise counts as voice", signal({{1, Kind::Silence, 0}, {1, Kind::Noise, 2500}, {2, Kind::Silence, 0}}),
       500'000, {{1, 55}, {2, 141}}},
      // No speech: the first end when t + 1 passes the time-out (t = 10 s, frame 500), then
      // one time-out after that (t = 20.02 s, frame 1001).
      {"silence only", signal({{25, Kind::Silence, 0}}), 500'000, {{2, 500}, {2, 1001}}},
      {"quiet noise only", signal({{12, Kind::Noise, 200}}), 500'000, {{2, 500}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.samples, c.silentMicros, 10'000'000), c.expected) << c.what;
  }
}

TEST(EndOfSpeech, FramesCarryOverBetweenCalls) {
  MfeEngine engine(kRate, 500'000, 10'000'000);
  engine.start();
  const std::vector<int16_t> samples(1000, 0);
  engine.process(samples.data(), 1000);
  EXPECT_EQ(engine.carriedSamples(), 40u);
  engine.process(samples.data(), 280);
  EXPECT_EQ(engine.carriedSamples(), 0u);

  MfeHandle handle = nullptr;
  ASSERT_EQ(mfe_create(kRate, 500'000, 10'000'000, &handle), 0);
  const VADResult* events = nullptr;
  EXPECT_EQ(mfe_process(handle, samples.data(), 0, &events), 0);
  EXPECT_EQ(mfe_process(handle, nullptr, 100, &events), 0);
  mfe_free(handle);
}

TEST(EndOfSpeech, EventPositionsCountFromTheCallsOwnSamples) {
  // 1,000 samples, then the time-out's frame inside a later call: its position is the end of
  // that frame counted from the start of the call, past the 40 samples carried in.
  MfeHandle handle = nullptr;
  ASSERT_EQ(mfe_create(kRate, 500'000, 40'000, &handle), 0);  // ends at t = 40 ms, frame 2
  mfe_start(handle);
  const std::vector<int16_t> silence(1000, 0);
  const VADResult* events = nullptr;
  ASSERT_EQ(mfe_process(handle, silence.data(), 1000, &events), 1);
  EXPECT_EQ(events[0].code, 2);
  EXPECT_EQ(events[0].position, 960);
  mfe_free(handle);
}

TEST(EndOfSpeech, FlatInterfaceWithoutAHandle) {
  EXPECT_EQ(mfe_create(kRate, 1, 1, nullptr), -120);
  EXPECT_EQ(mfe_start(nullptr), -1);
  EXPECT_EQ(mfe_stop(nullptr), -1);
  EXPECT_EQ(mfe_reset(nullptr), -1);
  EXPECT_EQ(mfe_free(nullptr), -1);
  EXPECT_EQ(mfe_process(nullptr, nullptr, 0, nullptr), -1);
}

TEST(EndOfSpeech, AfterStopTheStateHoldsButEndChecksGoOn) {
  const std::vector<int16_t> samples = signal({{1, Kind::Silence, 0}, {1, Kind::Tone, 3000}, {2, Kind::Silence, 0}});
  MfeEngine engine(kRate, 500'000, 10'000'000);
  engine.start();
  engine.process(samples.data(), 1600 * 12);  // into speech
  ASSERT_EQ(engine.detector().state(), VADEnergy::Speech);
  engine.stop();
  const auto& events = engine.process(samples.data() + 1600 * 12, static_cast<int>(samples.size()) - 1600 * 12);
  EXPECT_EQ(engine.detector().state(), VADEnergy::Stopped);
  EXPECT_TRUE(events.empty());
}

TEST(VADEnergyDetector, ConfiguredLevelsAndTheVoicedTimeWalk) {
  VADEnergy vad;
  VADEnergyParams params;
  params.frameTime = 0.02f;
  params.initialLevel = 1000;
  vad.configure(params);
  EXPECT_EQ(vad.noiseLevel(), 5000);  // configure's own start, after its reset
  vad.reset();
  EXPECT_EQ(vad.noiseLevel(), 500);
  EXPECT_EQ(vad.threshold(), 1000);
  std::vector<int16_t> loud(320);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2) ? 3000 : -3000;
  for (int frame = 0; frame < 20; ++frame) vad.processFrame(frame * 20'000LL, loud.data(), 320);
  // Frames 13 to 19 (t ≥ 0.26 s) are voiced; a window of 0.15 s covers the newest seven.
  EXPECT_FLOAT_EQ(vad.voicedTime(0.15f), 0.14f);
  EXPECT_FLOAT_EQ(vad.voicedTime(1.0f), 0.14f);
}

// However long the quiet, the threshold decays to the floor and no lower.
TEST(VADEnergyDetector, TheThresholdNeverFallsBelowItsFloorInALongQuiet) {
  for (const float floor : {50.0f, 80.0f}) {
    VADEnergy vad;
    VADEnergyParams params;
    params.frameTime = 0.02f;
    params.levelFloor = floor;
    vad.configure(params);
    const std::vector<int16_t> quiet(320, 0);
    float lowest = vad.threshold();
    for (int frame = 0; frame < 3000; ++frame) {  // a minute of silence
      vad.processFrame(frame * 20'000LL, quiet.data(), 320);
      lowest = std::min(lowest, vad.threshold());
    }
    EXPECT_EQ(lowest, floor);
    EXPECT_EQ(vad.threshold(), floor);
  }
}

// The hangover ends once the voiced time within its window is at most the window less the
// margin. With a window of 0.4 s and a margin of 0.38 s the limit is one 20 ms frame: after the
// last voiced frame (39) speech turns to hangover when fewer than five voiced frames are left in
// the 0.4 s window (frame 54), and to silence when one is left (frame 57).
TEST(VADEnergyDetector, TheHangoverLimitIsItsWindowLessTheMargin) {
  VADEnergy vad;
  VADEnergyParams params;
  params.frameTime = 0.02f;
  params.initialLevel = 1000;
  params.hangoverWindow = 0.4f;
  params.hangoverMargin = 0.38f;
  vad.configure(params);
  vad.reset();
  std::vector<int16_t> loud(320);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2) ? 6000 : -6000;
  const std::vector<int16_t> quiet(320, 0);
  std::vector<int> hangoverFrames;
  bool spoke = false;
  for (int frame = 0; frame < 80; ++frame) {
    vad.processFrame(frame * 20'000LL, (frame < 40 ? loud : quiet).data(), 320);
    spoke = spoke || vad.state() == VADEnergy::Speech;
    if (vad.state() == VADEnergy::Hangover) hangoverFrames.push_back(frame);
  }
  EXPECT_TRUE(spoke);
  EXPECT_EQ(hangoverFrames, (std::vector<int>{54, 55, 56}));
  EXPECT_EQ(vad.state(), VADEnergy::Silence);
}

}  // namespace
