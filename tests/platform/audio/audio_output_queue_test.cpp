// The output queue writing into its file sink on a hand-driven clock; the file is checked with sox.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_output_queue.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "tests/support/required_tool.hpp"

namespace platform {
namespace {

// The tests play known samples through an AudioOutputQueue into a WAV file, then read that file
// back and compare lengths and levels. Time moves only as a test runs the main loop, so a buffer's
// end can be worked out from its sample count and rate. The finish callback, the queue's state and
// the file are checked against each other. The helpers here make sine tones and run shell
// commands, whose trimmed output gives sox's view of the same file.
std::string runCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 256> chunk{};
    while (fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool haveSox() { return testsupport::commandExists("soxi"); }

std::vector<int16_t> tone(int sampleRate, double seconds, double frequency, int16_t amplitude) {
  // The length is cut to whole samples: 16000 a second for 0.5 s gives 8000.
  std::vector<int16_t> out(static_cast<size_t>(sampleRate * seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / sampleRate));
  }
  return out;
}

class AudioOutputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    Clock::setCurrent(clock_);
    // The process id and the test's name keep runs and tests side by side from writing into one
    // another's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("vurn-audio-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // Work still queued on the loop runs while the manual clock is current and the folder exists.
    RunLoop::main().runUntilIdle();
    Clock::setCurrent(nullptr);
    std::filesystem::remove_all(folder_);
  }
  std::shared_ptr<ManualClock> clock_;
  std::filesystem::path folder_;
};

TEST_F(AudioOutputQueueTest, PlaysBuffersInOrderAndSoxReadsTheFile) {
  const auto path = folder_ / "out.wav";
  std::vector<uint64_t> finished;
  std::shared_ptr<AudioOutputQueue> queue = AudioOutputQueue::create(
      16000, [&](AudioOutputQueue&, uint64_t number) { finished.push_back(number); }, AudioOutputTarget::toFile(path));
  ASSERT_TRUE(queue->writesToFile());
  const auto a = tone(16000, 0.5, 440, 8000);
  const auto b = tone(16000, 0.25, 880, 8000);
  // The number returned here is the one the callback later reports, which is how the test knows
  // which buffer has finished.
  const uint64_t first = queue->enqueueBuffer(a);
  const uint64_t second = queue->enqueueBuffer(b);
  ASSERT_TRUE(queue->start().ok());
  EXPECT_TRUE(queue->isRunning());

  // The first tone ends at 0.5 s and the second at 0.75 s, so only the first is done at 0.6 s and
  // both are at 0.9 s.
  RunLoop::main().runFor(0.6);
  EXPECT_EQ(finished, std::vector<uint64_t>{first});
  RunLoop::main().runFor(0.3);
  EXPECT_EQ(finished, (std::vector<uint64_t>{first, second}));
  // An empty queue records nothing more, however long it runs.
  RunLoop::main().runFor(1.0);
  queue->stop(true);
  EXPECT_FALSE(queue->isRunning());

  auto audio = readWavFile(path);
  ASSERT_TRUE(audio.ok()) << audio.error().description;
  // This is 8000 + 4000 samples. The extra second with an empty queue must not have added silence.
  EXPECT_EQ(audio->samples.size(), a.size() + b.size());
  EXPECT_EQ(audio->samples.front(), a.front());
  EXPECT_EQ(audio->samples.back(), b.back());

  // Asked for only after the checks with the project's own reader, so those have already run where
  // the tool is absent.
  VURN_REQUIRE_TOOL(haveSox(), "sox");
  const std::string quoted = "'" + path.string() + "'";
  EXPECT_EQ(runCommand("soxi -r " + quoted), "16000");
  EXPECT_EQ(runCommand("soxi -c " + quoted), "1");
  EXPECT_EQ(runCommand("soxi -b " + quoted), "16");
  EXPECT_EQ(runCommand("soxi -s " + quoted), std::to_string(a.size() + b.size()));
  EXPECT_EQ(runCommand("soxi -e " + quoted), "Signed Integer PCM");
}

TEST_F(AudioOutputQueueTest, VolumeScalesWhatPlaysAndIsClamped) {
  const auto path = folder_ / "quiet.wav";
  auto queue = AudioOutputQueue::create(8000, nullptr, AudioOutputTarget::toFile(path));
  queue->setVolume(0.5);
  EXPECT_DOUBLE_EQ(queue->volume(), 0.5);
  const std::vector<int16_t> loud(800, 20000);
  queue->enqueueBuffer(loud);
  ASSERT_TRUE(queue->start().ok());
  // The 800 samples last 0.1 s, so the buffer has played out before the immediate stop, which
  // would otherwise drop the rest.
  RunLoop::main().runFor(0.2);
  queue->stop(true);
  auto audio = readWavFile(path);
  ASSERT_TRUE(audio.ok());
  ASSERT_EQ(audio->samples.size(), loud.size());
  // Half of 20000. The scaling is applied to the samples written to the file.
  EXPECT_EQ(audio->samples[0], 10000);

  queue->setVolume(7);
  EXPECT_DOUBLE_EQ(queue->volume(), 1.0);
  queue->setVolume(-1);
  EXPECT_DOUBLE_EQ(queue->volume(), 0.0);
  // NaN compares false with both limits, so a plain clamp would let it through. The queue falls
  // back to full volume.
  queue->setVolume(NAN);
  EXPECT_DOUBLE_EQ(queue->volume(), 1.0);

  VURN_REQUIRE_TOOL(haveSox(), "sox");
  // sox's statistics agree on the level: 10000 / 32768 ≈ 0.305.
  const std::string peak = runCommand("sox '" + path.string() + "' -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'");
  EXPECT_NEAR(std::stod(peak), 10000.0 / 32768.0, 0.001);
}

TEST_F(AudioOutputQueueTest, PauseHoldsPlaybackAndStopWithoutImmediatePlaysOut) {
  const auto path = folder_ / "paused.wav";
  std::vector<uint64_t> finished;
  auto queue = AudioOutputQueue::create(
      8000, [&](AudioOutputQueue&, uint64_t number) { finished.push_back(number); }, AudioOutputTarget::toFile(path));
  queue->enqueueBuffer(std::vector<int16_t>(4000, 1));
  ASSERT_TRUE(queue->start().ok());
  // Half of the 4000 samples have played at this point, which leaves 0.25 s to go.
  RunLoop::main().runFor(0.25);
  queue->pause();
  EXPECT_TRUE(queue->isPaused());
  RunLoop::main().runFor(2.0);
  EXPECT_TRUE(finished.empty());  // half a second of audio, only a quarter played

  queue->stop(false);               // a paused queue resumes to play out
  EXPECT_TRUE(queue->isRunning());  // still playing its queue out
  // The remaining 0.25 s fits within this span, after which the queue stops by itself and its
  // callback has come.
  RunLoop::main().runFor(0.4);
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_FALSE(queue->isRunning());
  auto audio = readWavFile(path);
  ASSERT_TRUE(audio.ok());
  // The exact length shows that the two paused seconds put no silence into the file and that no
  // samples were lost.
  EXPECT_EQ(audio->samples.size(), 4000u);
}

TEST_F(AudioOutputQueueTest, ImmediateStopDropsTheQueueWithoutCallbacks) {
  std::vector<uint64_t> finished;
  auto queue = AudioOutputQueue::create(
      8000, [&](AudioOutputQueue&, uint64_t number) { finished.push_back(number); },
      AudioOutputTarget::toFile(folder_ / "dropped.wav"));
  queue->enqueueBuffer(std::vector<int16_t>(8000, 1));
  queue->enqueueBuffer(std::vector<int16_t>(8000, 1));
  ASSERT_TRUE(queue->start().ok());
  // Each buffer lasts one second, so the stop falls in the middle of the first with the second
  // still waiting.
  RunLoop::main().runFor(0.5);
  queue->stop(true);
  EXPECT_EQ(queue->queuedBufferCount(), 0u);
  // Runs well past the time at which both buffers would have ended, so a callback left on the loop
  // would be caught.
  RunLoop::main().runFor(3);
  EXPECT_TRUE(finished.empty());
}

TEST_F(AudioOutputQueueTest, CallbackMayRefillAndReleaseTheQueue) {
  const auto path = folder_ / "refill.wav";
  int refills = 0;
  // Declared before create is called because the callback captures this variable by reference and
  // clears it.
  std::shared_ptr<AudioOutputQueue> queue;
  queue = AudioOutputQueue::create(
      8000,
      [&](AudioOutputQueue& q, uint64_t) {
        // The first two callbacks add a buffer each and the third stops the queue, so three
        // buffers of 800 play: the 2400 samples checked at the end.
        if (++refills < 3) {
          q.enqueueBuffer(std::vector<int16_t>(800, 5));
        } else {
          q.stop(true);
          // This drops the test's own reference while the queue is still calling, so the queue
          // must keep itself alive until the callback returns.
          queue.reset();  // the owner lets go inside the callback
        }
      },
      AudioOutputTarget::toFile(path));
  queue->enqueueBuffer(std::vector<int16_t>(800, 5));
  ASSERT_TRUE(queue->start().ok());
  RunLoop::main().runFor(1.0);
  EXPECT_EQ(refills, 3);
  EXPECT_EQ(queue, nullptr);
  auto audio = readWavFile(path);
  ASSERT_TRUE(audio.ok());
  EXPECT_EQ(audio->samples.size(), 2400u);
}

}  // namespace
}  // namespace platform
