// Spoken output: espeak-ng's Mandarin voice into memory, played through the output queue's file
// sink on a hand-driven clock, the files read back with sox.
#include "route/navigation/ifly_tts_manager.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/audio/audio_session.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/speech/speech_synthesizer.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Returns what the command prints on standard output, without trailing newlines and spaces, so
// that a printed number compares equal to a plain literal. Standard error is captured only if the
// command redirects it. If the pipe cannot be opened the result is empty.
std::string runCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // fgets fills at most 255 characters and a terminator; a longer line arrives in several
    // pieces, which are joined again.
    std::array<char, 256> chunk{};
    while (fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Root mean square, a measure of loudness: {3, 4} gives sqrt(25 / 2), about 3.54. No samples count
// as silence, 0, which also avoids dividing by zero.
double rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  // The product is taken in double because a few loud samples squared, about 1.07e9 each, would
  // already overflow an int sum.
  for (int16_t s : samples) sum += double(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Guards the tests that need real words; those that play the chime alone run without the engine.
bool haveEngine() { return platform::SpeechSynthesizer::shared().isAvailable(); }

// The clock, audio session, settings and speech engine are shared by the whole process, so the
// fixture puts them into a known state around each test and gives each its own manager and folder.
class SpeechTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    // Installed before the manager is made, so that the manager never sees another clock.
    platform::Clock::setCurrent(clock_);
    platform::AudioSession::sharedInstance().resetForTesting();
    tts_ = std::make_unique<iFlyTTSManager>();
    tts_->setOutputTarget(platform::AudioOutputTarget::toFile(folder_ / "speech.wav"));
  }
  void TearDown() override {
    // The manager goes first, while the hand-driven clock is still current; the run loop is then
    // drained so that work it left queued cannot run in the next test.
    tts_.reset();
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
    platform::Settings::shared().clearOverridesForTesting();
    platform::SpeechSynthesizer::shared().resetForTesting();
    platform::AudioSession::sharedInstance().resetForTesting();
  }
  // Utterances are numbered from 1 and the number is put before the extension of the target:
  // speech.wav becomes speech-001.wav for the first.
  std::filesystem::path utterance(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "speech-%03d.wav", n);
    return folder_ / name;
  }
  // Plays the current utterance out and writes its file (the queue writes when it goes).
  void playOut() {
    // The run must outlast the prompt, or stop() would cut it and the file would hold fewer
    // samples than were prepared.
    platform::RunLoop::main().runFor(30);
    tts_->stop();
  }

  // Declared first and so destroyed last: the folder outlives the manager that writes into it.
  testsupport::TemporaryFolder folder_;
  std::shared_ptr<platform::ManualClock> clock_;
  std::unique_ptr<iFlyTTSManager> tts_;
};

TEST_F(SpeechTest, APromptIsMandarinSpeechAfterTheChimeInAFileSoxReads) {
  VURN_REQUIRE_TOOL(haveEngine(), "espeak-ng with its Mandarin voice");
  VURN_REQUIRE_TOOL(testsupport::commandExists("soxi"), "sox");
  EXPECT_EQ(platform::SpeechSynthesizer::shared().voiceLanguage(), "cmn");
  ASSERT_TRUE(tts_->speak(std::string("前方三百米，向右转，驶入长江西路"), true));
  EXPECT_TRUE(tts_->isPlaying());
  // The constant counts bytes and a sample takes two, so 0.72 seconds at 16000 Hz are 23040 bytes
  // or 11520 samples.
  const size_t chimeSamples = iFlyTTSManager::kChimeBytes / 2;
  ASSERT_GT(tts_->dataOutput().size(), chimeSamples + 16000);  // more than a second of speech
  playOut();
  EXPECT_FALSE(tts_->isPlaying());

  const std::string quoted = "'" + utterance(1).string() + "'";
  EXPECT_EQ(runCommand("soxi -r " + quoted), "16000");
  EXPECT_EQ(runCommand("soxi -c " + quoted), "1");
  EXPECT_EQ(runCommand("soxi -b " + quoted), "16");
  const auto audio = platform::readWavFile(utterance(1));
  ASSERT_TRUE(audio.ok());
  // Together with the minimum length asserted before playing, this keeps the slices below inside
  // the samples.
  ASSERT_EQ(audio->samples.size(), tts_->dataOutput().size());
  const std::vector<int16_t> chime(audio->samples.begin(), audio->samples.begin() + long(chimeSamples));
  EXPECT_EQ(chime, iFlyTTSManager::chime());
  const std::vector<int16_t> speech(audio->samples.begin() + long(chimeSamples), audio->samples.end());
  // Measured without the chime, whose loudness would otherwise hide silent speech.
  EXPECT_GT(rms(speech), 300.0) << "the speech is silent";
  // sox agrees that the file is sound, not silence.
  const std::string maximum = runCommand("sox " + quoted + " -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'");
  // The scale of sox ends at 1.0, so 0.1 is a sample of about 3277. Empty output converts to 0 and
  // fails here too.
  EXPECT_GT(std::atof(maximum.c_str()), 0.1);
}

TEST_F(SpeechTest, AChimeAloneLastsPointSevenTwoSeconds) {
  // An empty text is not the same as no text: with the chime asked for, it plays the chime by
  // itself.
  ASSERT_TRUE(tts_->speak(std::string(), true));
  EXPECT_EQ(tts_->dataOutput().size() * 2, iFlyTTSManager::kChimeBytes);
  playOut();
  const auto audio = platform::readWavFile(utterance(1));
  ASSERT_TRUE(audio.ok());
  EXPECT_DOUBLE_EQ(double(audio->samples.size()) / iFlyTTSManager::kSampleRate, 0.72);
}

TEST_F(SpeechTest, SpeechNeverInterruptsItselfAndYieldsToOtherAudio) {
  EXPECT_TRUE(tts_->speak(std::nullopt, false)) << "no text: nothing to do";
  EXPECT_FALSE(tts_->isPlaying());
  ASSERT_TRUE(tts_->speak(std::string(), true));
  EXPECT_FALSE(tts_->speak(std::string(), true)) << "the second prompt comes while the first plays";
  // The same call returned true above when idle, so the check for a playing prompt comes before
  // the one for missing text.
  EXPECT_FALSE(tts_->speak(std::nullopt, false)) << "refused before it is looked at";

  // Music of another application: every prompt is refused until it stops.
  platform::AudioSession::sharedInstance().setOtherAudioPlaying(true);
  // Two seconds outlast the 0.72 of the chime, so the refusals that follow are due to the other
  // audio and not to the manager's own prompt.
  platform::RunLoop::main().runFor(2);
  EXPECT_FALSE(tts_->isPlaying());
  EXPECT_FALSE(tts_->speak(std::string(), true));
  EXPECT_FALSE(tts_->speak(std::string(), true));
  platform::AudioSession::sharedInstance().setOtherAudioPlaying(false);
  EXPECT_TRUE(tts_->speak(std::string(), true));
}

TEST_F(SpeechTest, StopAndInterruptionsSilenceAtOnce) {
  tts_->stop();  // nothing plays: nothing happens
  EXPECT_FALSE(tts_->isPlaying());
  ASSERT_TRUE(tts_->speak(std::string(), true));
  platform::RunLoop::main().runFor(0.2);
  tts_->stop();
  EXPECT_FALSE(tts_->isPlaying());
  // Still number 1: the stop() without playback used up no number.
  const auto first = platform::readWavFile(utterance(1));
  ASSERT_TRUE(first.ok());
  EXPECT_LT(first->samples.size(), iFlyTTSManager::kChimeBytes / 2) << "stopped part-way";

  ASSERT_TRUE(tts_->speak(std::string(), true));
  platform::AudioSession::sharedInstance().beginInterruption();
  // Checked without running the loop in between, so the interruption has to silence the prompt
  // within the call itself.
  EXPECT_FALSE(tts_->isPlaying());
  platform::AudioSession::sharedInstance().endInterruption();
  platform::RunLoop::main().runFor(2);
  EXPECT_FALSE(tts_->isPlaying()) << "an interrupted prompt is not resumed";
}

// Without the engine, prompts count as spoken and nothing of their words plays, so the guidance
// goes on instead of offering the same prompt again and again; a prompt's chime still sounds.
TEST_F(SpeechTest, WithoutTheEngineNavigationGoesOnWithTheChimeAlone) {
  platform::SpeechSynthesizer::shared().resetForTesting();
  // Set after the reset and before the engine is next asked for, because the library is chosen
  // when the engine is prepared.
  platform::Settings::shared().setOverrideForTesting(platform::kSpeechEngineLibrarySetting,
                                                     platform::Value("libno-such-speech-engine.so.1"));
  EXPECT_FALSE(platform::SpeechSynthesizer::shared().isAvailable());
  EXPECT_TRUE(tts_->speak(std::string("前方右转"), true));
  EXPECT_TRUE(tts_->isPlaying());
  EXPECT_EQ(tts_->dataOutput().size() * 2, iFlyTTSManager::kChimeBytes) << "the chime, no words";
  playOut();
  // Neither words nor chime are left to play, yet the answer is true, which lets the guidance move
  // on.
  EXPECT_TRUE(tts_->speak(std::string("前方左转"), false));
  EXPECT_FALSE(tts_->isPlaying());
  EXPECT_TRUE(tts_->dataOutput().empty()) << "nothing of the earlier prompt is left to play";
  // Only the prompt that sounded is counted, not the silent one.
  EXPECT_EQ(tts_->utteranceCount(), 1);
}

// A test process prepares the engine many times over (every fixture resets it): the library loaded
// once serves each preparation, with the voice the settings name then, and never hangs in between.
TEST_F(SpeechTest, APreparationAfterAResetSpeaksAgainInTheSameProcess) {
  VURN_REQUIRE_TOOL(haveEngine(), "espeak-ng with its Mandarin voice");
  auto& engine = platform::SpeechSynthesizer::shared();
  std::vector<int16_t> first;
  ASSERT_TRUE(engine.synthesize("三百米", first).ok());
  engine.resetForTesting();
  platform::Settings::shared().setOverrideForTesting(platform::kSpeechEngineVoiceSetting,
                                                     platform::Value("no-such-voice"));
  // A voice kept from the first preparation would still answer true here.
  EXPECT_FALSE(engine.isAvailable()) << "the voice is asked for again";
  // Drops the failed preparation as well, so that the next one reads the settings with the
  // override gone.
  engine.resetForTesting();
  platform::Settings::shared().clearOverridesForTesting();
  std::vector<int16_t> again;
  ASSERT_TRUE(engine.synthesize("三百米", again).ok());
  EXPECT_GT(rms(again), 300.0) << "the speech is silent";
  // The lengths may differ by a tenth: 20000 samples the first time allow 18000 to 22000 the
  // second.
  EXPECT_NEAR(double(again.size()), double(first.size()), 0.1 * double(first.size()));
  EXPECT_EQ(engine.voiceLanguage(), "cmn");
}

TEST(SpeechResampling, KeepsTheLengthRatioAndTheEnds) {
  const std::vector<int16_t> ramp = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
  EXPECT_EQ(platform::resampleLinear(ramp, 22050, 22050), ramp);
  // Small rates keep the sums readable: 11 samples at rate 11 last one second, which is 8 samples
  // at rate 8.
  const auto down = platform::resampleLinear(ramp, 11, 8);
  ASSERT_EQ(down.size(), 8u);
  EXPECT_EQ(down.front(), 0);
  // Position 5.5 lies midway between the inputs 500 and 600.
  EXPECT_EQ(down[4], 550);  // 4 × 11/8 = 5.5 input samples along
  EXPECT_TRUE(platform::resampleLinear({}, 22050, 16000).empty());
}

}  // namespace
