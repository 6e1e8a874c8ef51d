// The input queue reading a WAV file at the clock's pace, and the audio session's hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_input_queue.hpp"
#include "platform/audio/audio_session.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"

namespace platform {
namespace {

// The queue tests write a small WAV file, start an AudioInputQueue on it and run the main loop for
// chosen spans, so the number of buffers follows from sample rate and buffer size. The fixture
// makes a ManualClock current before a queue exists, and drains the loop before it takes the clock
// away and deletes the file. The session test stands apart: it uses the shared AudioSession and
// resets it at both ends.
class AudioInputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    Clock::setCurrent(clock_);
    path_ = std::filesystem::temp_directory_path() / ("vurn-input-" + std::to_string(::getpid()) + ".wav");
  }
  void TearDown() override {
    RunLoop::main().runUntilIdle();
    Clock::setCurrent(nullptr);
    std::filesystem::remove(path_);
  }
  std::shared_ptr<ManualClock> clock_;
  std::filesystem::path path_;
};

TEST_F(AudioInputQueueTest, FileSourceDeliversBuffersInTimeThenEnds) {
  std::vector<int16_t> samples(2500);
  // A rising ramp makes each sample different, so a lost, repeated or swapped one shows in the
  // final comparison.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  ASSERT_TRUE(writeWavFile(path_, WavAudio{8000, 1, samples}).ok());

  std::vector<int16_t> received;
  std::vector<size_t> sizes;
  bool ended = false;
  auto queue = AudioInputQueue::create(
      8000, 1000,
      [&](AudioInputQueue&, std::span<const int16_t> buffer) {
        sizes.push_back(buffer.size());
        received.insert(received.end(), buffer.begin(), buffer.end());
      },
      AudioInputSource::fromFile(path_));
  queue->setEndCallback([&](AudioInputQueue&) { ended = true; });
  ASSERT_TRUE(queue->start().ok());
  RunLoop::main().runFor(0.13);
  EXPECT_EQ(sizes.size(), 1u);  // one buffer per 1000 / 8000 s
  // By now 0.43 s have run. The 2500 samples last 0.3125 s, so the third buffer is a short one of
  // 500, not padded to 1000.
  RunLoop::main().runFor(0.3);
  EXPECT_EQ(sizes, (std::vector<size_t>{1000, 1000, 500}));
  EXPECT_EQ(received, samples);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(queue->isRunning());
}

TEST_F(AudioInputQueueTest, StopHaltsDelivery) {
  ASSERT_TRUE(writeWavFile(path_, WavAudio{8000, 1, std::vector<int16_t>(8000, 3)}).ok());
  int buffers = 0;
  auto queue = AudioInputQueue::create(
      8000, 800, [&](AudioInputQueue&, std::span<const int16_t>) { ++buffers; }, AudioInputSource::fromFile(path_));
  ASSERT_TRUE(queue->start().ok());
  // A buffer of 800 samples lasts 0.1 s, so two are complete after 0.25 s and the third is under
  // way when the queue stops.
  RunLoop::main().runFor(0.25);
  queue->stop();
  const int seen = buffers;
  RunLoop::main().runFor(2);
  EXPECT_EQ(buffers, seen);
  EXPECT_EQ(seen, 2);
}

TEST_F(AudioInputQueueTest, UnusableFilesAreErrors) {
  // Nothing has been written to the path yet. The failure comes from start, not from create.
  auto missing = AudioInputQueue::create(8000, 100, nullptr, AudioInputSource::fromFile(path_));
  EXPECT_FALSE(missing->start().ok());
  EXPECT_FALSE(missing->isRunning());

  // The file is well formed but its rate differs from the queue's 8000. It is refused, not
  // resampled, and the message names the file's rate.
  ASSERT_TRUE(writeWavFile(path_, WavAudio{44100, 1, std::vector<int16_t>(10)}).ok());
  auto otherRate = AudioInputQueue::create(8000, 100, nullptr, AudioInputSource::fromFile(path_));
  const Status started = otherRate->start();
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().description.find("44100"), std::string::npos);
}

TEST(AudioSessionTest, CategoriesActivationAndInterruptions) {
  AudioSession& session = AudioSession::sharedInstance();
  session.resetForTesting();
  EXPECT_FALSE(session.isOtherAudioPlaying());
  EXPECT_TRUE(session.setCategory(AudioSessionCategoryPlayback));
  EXPECT_FALSE(session.setCategory("Loudest"));
  // A refused category leaves the earlier one in force.
  EXPECT_EQ(session.category(), AudioSessionCategoryPlayback);
  EXPECT_TRUE(session.setActive(true));

  std::vector<bool> heard;
  int other = 0;
  // Listeners are registered under an address, here that of a local variable, and are removed by
  // the same address.
  session.addInterruptionListener(&heard, [&](bool began) {
    heard.push_back(began);
    session.removeInterruptionListener(&other);  // removing another listener mid-delivery is safe
  });
  session.addInterruptionListener(&other, [&](bool) { ++other; });
  session.beginInterruption();
  EXPECT_FALSE(session.isActive());
  // Activation is refused until the interruption ends, then works again below.
  EXPECT_FALSE(session.setActive(true));
  session.endInterruption();
  EXPECT_TRUE(session.setActive(true));
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  // Whether the other listener hears the beginning depends on the order of delivery, so both 0 and
  // 1 are accepted. It must not hear the end.
  EXPECT_LE(other, 1);

  session.setOtherAudioPlaying(true);
  EXPECT_TRUE(session.isOtherAudioPlaying());
  session.resetForTesting();
}

}  // namespace
}  // namespace platform
