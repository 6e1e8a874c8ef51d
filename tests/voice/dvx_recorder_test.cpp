// The recorder on the file audio source: rates, buffers of 0.1 s, its errors and callbacks.
#include <gtest/gtest.h>

#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "tests/support/temporary_folder.hpp"
#include "voice/dvx_recorder.hpp"

namespace {

// Counts and keeps each callback, so a test can check both what was reported and how often. Each
// error is also checked for its domain as it arrives.
struct Calls : DVXRecorderDelegate {
  int begun = 0;
  int finished = 0;
  std::vector<platform::Data> buffers;
  std::vector<int64_t> errors;
  void recorderBeginRecording() override { ++begun; }
  void recorderRecording(const platform::Data& buffer) override { buffers.push_back(buffer); }
  void recorderFinishRecording() override { ++finished; }
  void recorderHasError(const platform::Error& error) override {
    EXPECT_EQ(error.domain, "Recorder");
    errors.push_back(error.code);
  }
};

class Recorder : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::setCurrent(clock_); }
  void TearDown() override {
    // Runs what is still queued on the main loop while the test's clock is in place.
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
  }
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  testsupport::TemporaryFolder folder_;
};

TEST_F(Recorder, SampleRates) {
  // Pairs of the rate asked for and the rate used: 8000 and 16000 are kept, and other values, such
  // as 44100 or 0, become 16000.
  const std::pair<float, float> rates[] = {{44100, 16000}, {8000, 8000}, {16000, 16000}, {0, 16000}};
  for (const auto& [asked, used] : rates) {
    // A new recorder for each pair, because an initialised one keeps its first rate.
    auto recorder = std::make_shared<DVXRecorder>();
    EXPECT_TRUE(recorder->initRecorderWithSampleRate(asked));
    EXPECT_EQ(recorder->sampleRate(), used) << asked;
    EXPECT_EQ(recorder->getRecordState().dataFormat.sampleRate, used);
    // Only the first initialisation counts.
    recorder->initRecorderWithSampleRate(asked == 8000 ? 16000 : 8000);
    // The second call asks for the rate not in use, 8000 after 44100 for example, so a recorder
    // that took it would show here.
    EXPECT_EQ(recorder->sampleRate(), used);
  }
  EXPECT_EQ(DVXRecorder::sharedInstance(), DVXRecorder::sharedInstance());
  DVXRecorder::releaseSharedInstance();
  // Asking for the active instance does not create one, unlike sharedInstance().
  EXPECT_EQ(DVXRecorder::activeInstance(), nullptr);
}

TEST_F(Recorder, RecordsAFileInBuffersOfATenthOfASecond) {
  // 4000 samples are 0.25 s at 16000 Hz, or 8000 bytes. The rising values make each sample
  // different, so a lost, repeated or swapped buffer shows in the comparison below.
  std::vector<int16_t> samples(4000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  const auto wav = folder_ / "speech.wav";
  ASSERT_TRUE(platform::writeWavFile(wav, {16000, 1, samples}).ok());

  auto calls = std::make_shared<Calls>();
  auto recorder = std::make_shared<DVXRecorder>();
  recorder->setDelegate(calls);
  recorder->setInputSource(platform::AudioInputSource::fromFile(wav));
  // Having an input source is not enough: without the initialisation the start is refused.
  EXPECT_FALSE(recorder->startRecording());  // not initialised
  recorder->initRecorderWithSampleRate(16000);
  ASSERT_TRUE(recorder->startRecording());
  EXPECT_TRUE(recorder->startRecording());  // already running: nothing changes
  EXPECT_EQ(calls->begun, 1);
  // 0.1 s at 16000 samples of 2 bytes is 3200 bytes.
  EXPECT_EQ(recorder->getRecordState().bufferByteSize, 3200u);
  // Longer than the recording's 0.25 s, so both full buffers and the rest arrive: 3200 + 3200 +
  // 1600 = 8000 bytes.
  platform::RunLoop::main().runFor(0.35);
  ASSERT_EQ(calls->buffers.size(), 3u);
  EXPECT_EQ(calls->buffers[0].size(), 3200u);
  EXPECT_EQ(calls->buffers[2].size(), 1600u);  // the file's short last buffer
  // A packet is one sample here, so the position counts samples and not bytes.
  EXPECT_EQ(recorder->getRecordState().currentPacket, 4000);
  platform::Data recorded;
  for (const auto& buffer : calls->buffers) recorded.insert(recorded.end(), buffer.begin(), buffer.end());
  EXPECT_EQ(recorded, platform::Data(reinterpret_cast<const uint8_t*>(samples.data()),
                                     reinterpret_cast<const uint8_t*>(samples.data() + samples.size())));
  recorder->stopRecording();
  EXPECT_EQ(calls->finished, 1);
  recorder->stopRecording();  // not running: nothing
  EXPECT_EQ(calls->finished, 1);
  // Stopping also gives up the queue; the state holds none until the next start.
  EXPECT_FALSE(recorder->getRecordState().queue);
}

TEST_F(Recorder, AQueueThatCannotStartReports10004) {
  auto calls = std::make_shared<Calls>();
  auto recorder = std::make_shared<DVXRecorder>();
  recorder->setDelegate(calls);
  // Neither setting the source nor the initialisation reports the missing file. It shows when the
  // queue is started, which gives one error and no begin callback.
  recorder->setInputSource(platform::AudioInputSource::fromFile(folder_ / "missing.wav"));
  recorder->initRecorderWithSampleRate(16000);
  EXPECT_FALSE(recorder->startRecording());
  EXPECT_EQ(calls->errors, (std::vector<int64_t>{DVXRecorderErrorStartQueue}));
  EXPECT_EQ(calls->begun, 0);
  EXPECT_FALSE(recorder->isRunning());

  // A file of another rate cannot start either.
  const auto wav = folder_ / "8k.wav";
  ASSERT_TRUE(platform::writeWavFile(wav, {8000, 1, std::vector<int16_t>(800)}).ok());
  // The source can be exchanged on an initialised recorder after a failed start. The file's 8000
  // Hz are not converted to the recorder's 16000, and the failure is reported again.
  recorder->setInputSource(platform::AudioInputSource::fromFile(wav));
  EXPECT_FALSE(recorder->startRecording());
  EXPECT_EQ(calls->errors.size(), 2u);
}

TEST_F(Recorder, ReleaseStopsWithoutTheFinishCallback) {
  const auto wav = folder_ / "speech.wav";
  // One second of audio, so most of it is still to come when the recorder is released after 0.15
  // s.
  ASSERT_TRUE(platform::writeWavFile(wav, {16000, 1, std::vector<int16_t>(16000)}).ok());
  auto calls = std::make_shared<Calls>();
  auto recorder = std::make_shared<DVXRecorder>();
  recorder->setDelegate(calls);
  recorder->setInputSource(platform::AudioInputSource::fromFile(wav));
  recorder->initRecorderWithSampleRate(16000);
  ASSERT_TRUE(recorder->startRecording());
  platform::RunLoop::main().runFor(0.15);
  recorder->releaseRecorder();
  // The number itself does not matter, only that it stays the same: the next 0.5 s would have
  // brought about five more buffers.
  const size_t delivered = calls->buffers.size();
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(calls->buffers.size(), delivered);
  // Unlike stopRecording(), a release gives no finish callback, so a delegate cannot rely on that
  // callback for its cleanup.
  EXPECT_EQ(calls->finished, 0);
  EXPECT_FALSE(recorder->isRunning());
}

}  // namespace
