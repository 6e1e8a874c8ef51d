// The voice order's recorder and player on the file audio source and sink, and the order data
// that convert the recording.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/audio_session.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "taxi/amr/caf_to_amr.hpp"
#include "taxi/order/gv_taxi_data_mgr.hpp"
#include "taxi/order/gv_voice_mgr.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Runs the recorder on a manual clock with files in place of microphone and speaker, which is why
// the tests can expect exact sample counts. Members are destroyed in reverse order, so the sandbox
// outlasts the voice manager that writes into it.
class VoiceOrder : public ::testing::Test {
 protected:
  // Each case records into its own sandbox: cases run side by side never share the recording.
  testsupport::TemporarySandbox sandbox_;
  // The clock goes in before the voice manager is made, so that nothing in it starts on real time.
  // The audio session is shared by the whole process and is reset to drop what an earlier test
  // left.
  void SetUp() override {
    Clock::setCurrent(clock_);
    AudioSession::sharedInstance().resetForTesting();
    voice_ = std::make_shared<GVVoiceMgr>();
    // The path must be known to be non-empty before it is handed to removeItem, hence an assertion
    // that ends the setup.
    ASSERT_FALSE(voice_->voiceFileFullPath().empty());
    (void)removeItem(voice_->voiceFileFullPath());
    voice_->setOutputTargetForTesting(AudioOutputTarget::toFile(folder_ / "played.wav"));
  }
  // The order matters: the manager goes first, then the loop runs whatever it left queued while
  // the manual clock still exists, and the process-wide clock is put back last.
  void TearDown() override {
    voice_.reset();
    RunLoop::main().runUntilIdle();
    Clock::setCurrent(nullptr);
  }
  // A tone of `seconds` at `rate` as the microphone.
  std::filesystem::path tone(double seconds, int rate, double hertz) {
    // Amplitude 8000 stays well inside 16 bits. Two seconds at 8000 Hz give 16000 samples. The
    // file name holds the rate and the pitch but not the length, so a second tone with the same
    // two values overwrites the first.
    WavAudio audio{rate, 1, {}};
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i) {
      audio.samples.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * hertz * i / rate)));
    }
    const auto path = folder_ / ("tone-" + std::to_string(rate) + "-" + std::to_string(hertz) + ".wav");
    EXPECT_TRUE(writeWavFile(path, audio).ok());
    return path;
  }
  // Gives nothing when the recording cannot be read, so a test can tell a missing file from an
  // empty recording.
  std::optional<std::vector<int16_t>> recorded() {
    auto bytes = readFile(voice_->voiceFileFullPath());
    if (!bytes.ok()) return std::nullopt;
    return taxiamr::pcm16MonoOfCaf(std::span<const uint8_t>(bytes->data(), bytes->size()));
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  testsupport::TemporaryFolder folder_;
  // Released by hand in TearDown, ahead of the other members, so that its leftover callbacks can
  // be run there.
  std::shared_ptr<GVVoiceMgr> voice_;
};

TEST_F(VoiceOrder, RecordsEightKilohertzIntoTheCafFileTheConverterReads) {
  voice_->setInputSourceForTesting(AudioInputSource::fromFile(tone(2.0, 8000, 440)));
  // There is no recording yet, and -1 sets that apart from a recording of length zero.
  EXPECT_EQ(voice_->getVoiceTime(), -1);
  voice_->startRecordVoice();
  ASSERT_TRUE(voice_->isRecording());
  EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSessionCategoryPlayAndRecord);
  // The source lasts 2 s, so stopping after 1 s ends the recording in the middle of the tone: 1 s
  // at 8000 Hz is 8000 samples.
  RunLoop::main().runFor(1.0);
  voice_->stopRecordVoice();
  EXPECT_FALSE(voice_->isRecording());
  const auto samples = recorded();
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->size(), 8000u);
  EXPECT_NEAR(voice_->getVoiceTime(), 1.0, 1e-6);
  auto file = *readFile(voice_->voiceFileFullPath());
  EXPECT_EQ(taxiamr::cafAudioDataOffset(file), 4092u);
  const auto amr = taxiamr::cafToAmr(file, 1, 16);
  ASSERT_TRUE(amr);
  // An AMR file starts with a 6-byte header. Each frame covers 20 ms, or 160 samples, and takes 32
  // bytes here: 8000 / 160 = 50 frames, 1606 bytes in all.
  EXPECT_EQ(amr->size(), 6u + 50 * 32);
}

TEST_F(VoiceOrder, ASixteenKilohertzMicrophoneIsBroughtToEight) {
  voice_->setInputSourceForTesting(AudioInputSource::fromFile(tone(1.0, 16000, 300)));
  voice_->startRecordVoice();
  // Half a second is 8000 samples at the source's 16000 Hz and must come out as 4000 at 8000 Hz.
  RunLoop::main().runFor(0.5);
  voice_->stopRecordVoice();
  const auto samples = recorded();
  ASSERT_TRUE(samples);
  EXPECT_EQ(samples->size(), 4000u);
  // Still 300 Hz: zero crossings 600 a second.
  int crossings = 0;
  // Adds one for each change of sign, with zero counted as positive. A 300 Hz tone crosses twice a
  // period, so half a second gives 300. Had 4000 source samples been kept without conversion, they
  // would span a quarter of a second and give about 150.
  for (size_t i = 1; i < samples->size(); ++i) crossings += ((*samples)[i - 1] < 0) != ((*samples)[i] < 0);
  EXPECT_NEAR(crossings, 300, 4);
}

TEST_F(VoiceOrder, StartingWhileRecordingChangesNothingAndANewRecordingReplacesTheOld) {
  voice_->setInputSourceForTesting(AudioInputSource::fromFile(tone(3.0, 8000, 440)));
  voice_->startRecordVoice();
  RunLoop::main().runFor(0.5);
  // The second start must not begin anew. The two halves add up to 1 s and 8000 samples; a restart
  // would leave 4000.
  voice_->startRecordVoice();
  RunLoop::main().runFor(0.5);
  voice_->stopRecordVoice();
  EXPECT_EQ(recorded()->size(), 8000u);
  voice_->startRecordVoice();
  RunLoop::main().runFor(0.3);
  voice_->stopRecordVoice();
  // 0.3 s at 8000 Hz is 2400 samples. Appending to the old recording would have given 10400.
  EXPECT_EQ(recorded()->size(), 2400u);
}

TEST_F(VoiceOrder, ARecordingThatCannotStartLeavesNoFile) {
  // The setup removed any earlier recording, so a file found after this failed start could only
  // come from the start itself.
  voice_->setInputSourceForTesting(AudioInputSource::fromFile(folder_ / "missing.wav"));
  voice_->startRecordVoice();
  EXPECT_FALSE(voice_->isRecording());
  EXPECT_FALSE(fileExists(voice_->voiceFileFullPath()));
  // An interruption keeps the session from activating: nothing records either.
  voice_->setInputSourceForTesting(AudioInputSource::fromFile(tone(1.0, 8000, 440)));
  AudioSession::sharedInstance().beginInterruption();
  voice_->startRecordVoice();
  EXPECT_FALSE(voice_->isRecording());
  // The session is shared by the process, so the interruption is ended before the test leaves.
  AudioSession::sharedInstance().endInterruption();
}

TEST_F(VoiceOrder, PlaysTheRecordingAndTheDriversSoundToTheEnd) {
  // With nothing playing, stop and pause answer false. The end of the test shows the other side:
  // stopping a sound in progress answers true.
  EXPECT_FALSE(voice_->stopPlayVoice());
  EXPECT_FALSE(voice_->pausePlayVoice());
  EXPECT_FALSE(voice_->startPlayVoice());  // nothing recorded
  EXPECT_FALSE(voice_->playVoiceFile(""));
  voice_->setInputSourceForTesting(AudioInputSource::fromFile(tone(1.0, 8000, 440)));
  voice_->startRecordVoice();
  RunLoop::main().runFor(0.5);
  voice_->stopRecordVoice();
  ASSERT_TRUE(voice_->startPlayVoice());
  EXPECT_TRUE(voice_->isPlaying());
  // The recording lasts 0.5 s, so after 0.8 s it must have ended by itself, without a call to
  // stop.
  RunLoop::main().runFor(0.8);
  EXPECT_FALSE(voice_->isPlaying());
  const auto played = readWavFile(folder_ / "played.wav");
  ASSERT_TRUE(played.ok());
  EXPECT_EQ(played->sampleRate, 8000);
  // Sample for sample equality holds because the recording and the output both run at 8000 Hz, so
  // nothing is resampled on the way.
  EXPECT_EQ(played->samples, *recorded());

  ASSERT_TRUE(voice_->startPlayTaxiManResponseOrderVoice());
  EXPECT_TRUE(voice_->isPlaying());
  EXPECT_TRUE(voice_->stopPlayVoice());
  EXPECT_FALSE(voice_->isPlaying());
}

// Fills nearly every field of the shared order, resets it, and checks which values go and which
// stay. A new field needs a decision on which side it belongs, since the object is not rebuilt
// between orders.
TEST(TaxiOrderData, VoiceDataAndReset) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  EXPECT_EQ(&order, &GVTaxiDataMgr::sharedTaxiDataMgr());
  EXPECT_EQ(std::filesystem::path(order.voiceFileFullPath()).filename(), "taxivoice.caf");
  EXPECT_EQ(order.myLocationName(), "我的位置");
  (void)removeItem(order.voiceFileFullPath());
  EXPECT_FALSE(order.voiceFileData());

  // 1600 samples at 8000 Hz are 0.2 s, which makes ten 20 ms frames and 6 + 320 = 326 bytes of
  // AMR.
  const auto caf = taxiamr::cafFileForPcm16Mono(std::vector<int16_t>(1600, 300), 8000);
  ASSERT_TRUE(writeFileAtomically(order.voiceFileFullPath(), ByteView(caf.data(), caf.size())).ok());
  const auto amr = order.voiceFileData();
  ASSERT_TRUE(amr);
  EXPECT_EQ(amr->size(), 6u + 10 * 32);

  const auto driver = order.taxiManInfo();
  driver->setName("王师傅");
  driver->setPhoneNum("13900000000");
  driver->setLatitude(31.8f);
  driver->setOrderCount(12);
  order.setIsInTaxiModule(true);
  order.setPhoneNum("13800001234");
  order.setTaxiOrderID("T1");
  order.setTaxiOrderType(2);
  order.setPrice(10);
  order.setInfoTaximanNum(3);
  order.setInfoTaximanMaxNum(8);
  order.setIsPushMapViewController(true);
  order.setIsTaximanResponseOutTaxiModule(true);
  order.setContext(std::make_shared<GVShowTaxiRequest>());
  order.reset();
  // The driver object itself survives the reset, so pointers held elsewhere remain valid. Its name
  // and phone are emptied, while latitude and order count keep their old values until someone sets
  // them.
  EXPECT_EQ(order.taxiManInfo(), driver);
  EXPECT_FALSE(driver->name());
  EXPECT_FALSE(driver->phoneNum());
  EXPECT_FLOAT_EQ(driver->latitude(), 31.8f);
  EXPECT_EQ(driver->orderCount(), 12);
  // Being in the module and the user's own number belong to the session and not to one order, so a
  // reset leaves them.
  EXPECT_TRUE(order.isInTaxiModule());
  EXPECT_EQ(order.phoneNum(), "13800001234");
  EXPECT_FALSE(order.hasOrder());
  EXPECT_EQ(order.taxiOrderType(), 0);
  EXPECT_EQ(order.price(), 0);
  EXPECT_EQ(order.infoTaximanNum(), 0);
  EXPECT_EQ(order.infoTaximanMaxNum(), 0);
  EXPECT_FALSE(order.isPushMapViewController());
  EXPECT_FALSE(order.isTaximanResponseOutTaxiModule());
  EXPECT_FALSE(order.context());
  EXPECT_TRUE(order.voiceFileData());  // the recording stays
  // The object is shared by the whole process; the flag that reset does not touch has to be put
  // back by hand for later tests.
  order.setIsInTaxiModule(false);
  (void)removeItem(order.voiceFileFullPath());
}

// The order data live as long as the process; the recording they send is the one in the sandbox
// current when it is read, as the recorder writes it there.
TEST(TaxiOrderData, TheRecordingIsTheCurrentSandboxs) {
  GVTaxiDataMgr& order = GVTaxiDataMgr::sharedTaxiDataMgr();
  (void)order.voiceFileFullPath();
  // The path was already asked for once before the loop, so one remembered from first use would
  // fail in round 0, and one remembered from round 0 would fail in round 1.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    testsupport::TemporarySandbox sandbox;
    const std::string path = (Sandbox::documentsDirectory() / GVVoiceMgr::kVoiceFileName).string();
    ASSERT_EQ(path, (sandbox.root() / "Documents" / GVVoiceMgr::kVoiceFileName).string());
    EXPECT_EQ(order.voiceFileFullPath(), path);
    EXPECT_EQ(order.voiceMgr()->voiceFileFullPath(), path);
    // Each round has a new sandbox without a recording, so data found here would come from another
    // sandbox.
    EXPECT_FALSE(order.voiceFileData());
    const auto caf = taxiamr::cafFileForPcm16Mono(std::vector<int16_t>(1600, 300), 8000);
    ASSERT_TRUE(writeFileAtomically(path, ByteView(caf.data(), caf.size())).ok());
    EXPECT_TRUE(order.voiceFileData());
  }
}

}  // namespace
