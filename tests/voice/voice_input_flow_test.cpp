// The voice input end to end: the facade records a sample utterance from its WAV file, the
// recognizer feeds the end-of-speech detector and the session's sending thread, and the local
// speech server on 127.0.0.1 answers its text. Then the failures: a server that closes
// mid-utterance, a malformed result, a missing microphone, cancels at each state; none leaves a
// sending thread or a session behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/network_reachability.hpp"
#include "service/speech_listener.hpp"
#include "service/speech_samples.hpp"
#include "service/speech_service.hpp"
#include "tests/voice/voice_test_support.hpp"
#include "voice/kx_voice_input.hpp"
#include "voice/microphone_source.hpp"
#include "voice/speech_settings.hpp"

namespace {

// Here runFor plays the recording by the manual clock, and waitUntil then runs the main loop until
// an answer produced on other threads has arrived. An Events object collects the callbacks under a
// lock, and the tests compare its lists and counters. The facade and its recognizer are shared
// instances, so the fixture releases the facade after each test and checks that threads and file
// descriptors are gone. The last test leaves the facade out and runs a recognizer of its own
// against a peer with fixed replies.
std::filesystem::path speechFolder() { return std::filesystem::path(VURN_SERVICE_DATA_ROOT) / "speech"; }
std::filesystem::path sampleWav() { return speechFolder() / "kexuedadao.wav"; }

// What the facade told its listener, in order. Stops the recording on the main queue when the
// end of speech is detected, as the dialog does.
struct Events : KXVoiceInputDelegate {
  // Callbacks can come from another thread than the one running the test. The mutex is mutable so
  // that the const readers can lock it too.
  mutable std::mutex mutex;
  std::vector<std::pair<int, int>> states;
  std::vector<int> errors;
  // Unset means that no answer came, while an empty list is an answer without candidates. Several
  // tests depend on the difference.
  std::optional<std::vector<std::string>> result;
  std::vector<int> volumes;
  // Stays -1 until the end of speech is detected, which the silence test uses to show that nothing
  // ended too early.
  int buffersBeforeEnd = -1;
  int buffers = 0;
  bool stopOnEnd = true;

  void onVoiceInputError(int code) override {
    std::lock_guard lock(mutex);
    errors.push_back(code);
  }
  void onVoiceInputResult(const std::vector<std::string>& texts) override {
    std::lock_guard lock(mutex);
    result = texts;
  }
  void onVoiceInputStateChangedFromStateToState(int from, int to) override {
    std::lock_guard lock(mutex);
    states.emplace_back(from, to);
  }
  void onVoiceInputVoiceData(const platform::Data&) override {
    std::lock_guard lock(mutex);
    ++buffers;
  }
  void onVoiceInputDetectSilentVoice() override {
    {
      std::lock_guard lock(mutex);
      // Taken before the current buffer is counted, because the detector speaks up before that
      // buffer is passed on to the listener.
      buffersBeforeEnd = buffers;
    }
    if (!stopOnEnd) return;
    // The stop is queued and not called from inside the callback, which runs while a buffer is
    // still being handled. The block captures nothing and looks the voice input up again, since it
    // may be gone by then.
    platform::RunLoop::main().perform([] {
      if (auto input = KXVoiceInput::activeInstance()) input->stop();
    });
  }
  void onVoiceInputVolumn(int level) override {
    std::lock_guard lock(mutex);
    volumes.push_back(level);
  }
  bool hasResult() const {
    std::lock_guard lock(mutex);
    return result.has_value();
  }
  // Returns a copy, so the caller can compare the codes without holding the lock.
  std::vector<int> errorCodes() const {
    std::lock_guard lock(mutex);
    return errors;
  }
};

// Counts the entries of the Linux folder /proc/self/fd. The descriptor opened for the listing
// itself is in every count, so it cancels out when two counts are compared.
size_t openDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Waiting runs the main loop, so work queued there goes on meanwhile; a plain sleep would hold up
// the queued stop.
bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
  return platform::RunLoop::main().runUntil(done, seconds);
}

class VoiceInputFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setCurrent(clock_);
    platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
    // Work left on the main loop by an earlier test could open or close files, so it runs before
    // the descriptors are counted.
    platform::RunLoop::main().runUntilIdle();
    // Counted before the listener binds, so TearDown also notices a socket that the listener
    // leaves open.
    descriptorsAtStart_ = openDescriptors();
    port_ = listener_.bind(0);
    ASSERT_GT(port_, 0);
    listener_.start();
    setMicrophoneSource(platform::AudioInputSource::fromFile(sampleWav()));
  }
  void TearDown() override {
    // The facade goes first, then the sending threads, then the listener. The descriptors are
    // compared after all of them, when each has had its chance to close its own.
    KXVoiceInput::releaseSharedInstance();
    // Cancelled and failed runs end by themselves: nothing may stay behind.
    EXPECT_TRUE(waitUntil([] { return DVXRecognizeSession::runningThreads() == 0; }, 5));
    listener_.stop();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(openDescriptors(), descriptorsAtStart_) << "no socket or file left open";
    setMicrophoneSource(platform::AudioInputSource::device());
    platform::NetworkReachability::setForcedStatus(std::nullopt);
    platform::Clock::setCurrent(nullptr);
    DVXHttpProtocol::clearCarryOver();
  }

  // The facade as the dialog configures it, pointed at our server.
  std::shared_ptr<KXVoiceInput> initialised(uint32_t port = 0) {
    auto input = KXVoiceInput::sharedInstance();
    input->setDelegate(events_);
    input->setSource("VURN_MAP");
    input->setSecret(speechClientSecret());
    input->setPostUrl("127.0.0.1/cloud/vurn_map/speech_stream");
    // The URL carries no port, so it is set separately on the recognizer. A port of 0 stands for
    // the fixture's own listener.
    DVXVoiceRecognizer::sharedInstance()->setServerPort(port ? port : static_cast<uint32_t>(port_));
    // The times are in microseconds: 500'000 is the half second of silence that ends an utterance,
    // and 10'000'000 the 10 s after which a recording without speech ends.
    EXPECT_TRUE(input->initVoiceInputWithSilentTime(500'000, 10'000'000));
    return input;
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  SpeechService service_{speechFolder(), speechCipherKey(), speechClientSecret()};
  SpeechListener listener_{service_, nullptr};
  int port_ = -1;
  size_t descriptorsAtStart_ = 0;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
};

TEST_F(VoiceInputFlow, ASampleUtteranceIsRecognisedAfterItsTrailingSilence) {
  auto input = initialised();
  ASSERT_EQ(input->getState(), KXVoiceInputReady);
  ASSERT_TRUE(input->start());
  EXPECT_EQ(input->getState(), KXVoiceInputRecording);
  platform::RunLoop::main().runFor(4);
  ASSERT_TRUE(waitUntil([&] { return events_->hasResult(); }));

  EXPECT_EQ(*events_->result, std::vector<std::string>{"科学大道"});
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
  // The changes form one chain, each starting where the one before ended, with no step missing or
  // reported twice.
  EXPECT_EQ(events_->states, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  EXPECT_TRUE(events_->errors.empty());
  EXPECT_GT(*std::max_element(events_->volumes.begin(), events_->volumes.end()), 0) << "the bar moves";
  // The end came on the trailing silence: after every buffer that holds speech.
  const auto wav = platform::readWavFile(sampleWav());
  ASSERT_TRUE(wav.ok());
  ASSERT_GT(events_->buffersBeforeEnd, 0);
  EXPECT_GE(static_cast<size_t>(events_->buffersBeforeEnd) * 1600, speechLengthOfSample(wav->samples));
  // A buffer holds 1600 samples, 0.1 s at 16 kHz. Staying below the length of the file shows that
  // the detector ended the utterance and not the end of the audio.
  EXPECT_LT(static_cast<size_t>(events_->buffersBeforeEnd) * 1600, wav->samples.size());
  // The buffer in which the end was detected still reaches the listener, with its volume; no
  // later one does.
  EXPECT_EQ(events_->buffers, events_->buffersBeforeEnd + 1);
  EXPECT_EQ(events_->volumes.size(), static_cast<size_t>(events_->buffers));

  // A second utterance reuses the session and is recognised again.
  const auto first = DVXVoiceRecognizer::sharedInstance()->currentSession();
  // Without this the wait below would return at once with the first answer.
  events_->result.reset();
  ASSERT_TRUE(input->start());
  platform::RunLoop::main().runFor(4);
  ASSERT_TRUE(waitUntil([&] { return events_->hasResult(); }));
  EXPECT_EQ(*events_->result, std::vector<std::string>{"科学大道"});
  EXPECT_EQ(DVXVoiceRecognizer::sharedInstance()->currentSession(), first);
}

TEST_F(VoiceInputFlow, AnUnknownUtteranceGetsNoCandidates) {
  const auto wav = std::filesystem::path(::testing::TempDir()) / "voice_flow_unknown.wav";
  ASSERT_TRUE(voicetest::speakToWav("西直门", wav));
  // Trailing silence, so that the end is detected.
  auto audio = platform::readWavFile(wav);
  ASSERT_TRUE(audio.ok());
  // 24000 zero samples are 1.5 s, three times the silence needed to end an utterance.
  audio->samples.insert(audio->samples.end(), 24000, 0);
  ASSERT_TRUE(platform::writeWavFile(wav, *audio).ok());
  setMicrophoneSource(platform::AudioInputSource::fromFile(wav));
  auto input = initialised();
  ASSERT_TRUE(input->start());
  platform::RunLoop::main().runFor(static_cast<double>(audio->samples.size()) / 16000 + 0.5);
  ASSERT_TRUE(waitUntil([&] { return events_->hasResult(); }));
  // An answer did arrive, and it is empty: an unknown utterance is not reported as an error.
  EXPECT_TRUE(events_->result->empty());
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
}

TEST_F(VoiceInputFlow, SilenceEndsTheRecordingAtTheTimeOutWithNoCandidates) {
  const auto wav = std::filesystem::path(::testing::TempDir()) / "voice_flow_silence.wav";
  platform::WavAudio silence;
  silence.sampleRate = 16000;
  // 12 s of silence outlast the 10 s time-out, so the file cannot run out first.
  silence.samples.assign(16000 * 12, 0);
  ASSERT_TRUE(platform::writeWavFile(wav, silence).ok());
  setMicrophoneSource(platform::AudioInputSource::fromFile(wav));
  auto input = initialised();
  ASSERT_TRUE(input->start());
  // The clock stops at 9.5 s, just short of the time-out, and then moves on to 11.5 s, safely past
  // it.
  platform::RunLoop::main().runFor(9.5);
  EXPECT_EQ(events_->buffersBeforeEnd, -1) << "no end before the time-out";
  platform::RunLoop::main().runFor(2);
  ASSERT_TRUE(waitUntil([&] { return events_->hasResult(); }));
  // 10 s of 0.1 s buffers: the time-out's end came in the hundredth or so.
  EXPECT_GE(events_->buffersBeforeEnd, 99);
  EXPECT_LE(events_->buffersBeforeEnd, 101);
  EXPECT_TRUE(events_->result->empty());
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
}

TEST_F(VoiceInputFlow, StartIsRefusedOutsideTheReadyState) {
  auto input = KXVoiceInput::sharedInstance();
  input->setDelegate(events_);
  // The shared instance exists but has not been initialised, so it has nothing to record with yet.
  EXPECT_FALSE(input->start()) << "before initialisation";
  input = initialised();
  EXPECT_FALSE(input->initVoiceInputWithSilentTime(500'000, 10'000'000)) << "initialised already";
  ASSERT_TRUE(input->start());
  EXPECT_FALSE(input->start()) << "while recording";
  // A refused start shows in its return value alone; the listener hears nothing of it.
  EXPECT_TRUE(events_->errorCodes().empty());
  input->cancel();
}

TEST_F(VoiceInputFlow, WithoutNetworkInitialisationReportsAndStaysUninitialised) {
  platform::NetworkReachability::setForcedStatus(platform::NotReachable);
  // Set up by hand, because the helper initialised expects the initialisation to succeed.
  auto input = KXVoiceInput::sharedInstance();
  input->setDelegate(events_);
  EXPECT_FALSE(input->initVoiceInputWithSilentTime(500'000, 10'000'000));
  EXPECT_EQ(input->getState(), KXVoiceInputNotInitialised);
  EXPECT_EQ(events_->errorCodes(), std::vector<int>{KXVoiceInputErrorNoNetwork});
  EXPECT_TRUE(events_->states.empty());
}

TEST_F(VoiceInputFlow, AnUnreachableServerFailsInitialisation) {
  auto input = KXVoiceInput::sharedInstance();
  input->setDelegate(events_);
  input->setPostUrl("127.0.0.1/cloud/vurn_map/speech_stream");
  // The port number stays in port_ after the listener has stopped, so the recognizer is pointed at
  // a port where nobody listens.
  listener_.stop();
  DVXVoiceRecognizer::sharedInstance()->setServerPort(static_cast<uint32_t>(port_));
  EXPECT_FALSE(input->initVoiceInputWithSilentTime(500'000, 10'000'000));
  EXPECT_EQ(input->getState(), KXVoiceInputNotInitialised);
  const auto errors = events_->errorCodes();
  ASSERT_FALSE(errors.empty());
  // Only the last code is fixed; errors reported before it are left open.
  EXPECT_EQ(errors.back(), KXVoiceInputErrorRecognizer);
}

TEST_F(VoiceInputFlow, AMissingMicrophoneIsARecorderError) {
  // Replaces the sample set by SetUp. Initialisation does not touch the microphone and still
  // succeeds, so the failure shows at the start.
  setMicrophoneSource(platform::AudioInputSource::fromFile("/nonexistent/microphone.wav"));
  auto input = initialised();
  EXPECT_FALSE(input->start());
  platform::RunLoop::main().runUntilIdle();
  const auto errors = events_->errorCodes();
  // Needed because all_of is true for an empty list. Repeated reports are accepted as long as each
  // has the recorder's code.
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(std::all_of(errors.begin(), errors.end(), [](int code) { return code == KXVoiceInputErrorRecorder; }));
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
  EXPECT_FALSE(events_->hasResult());
}

TEST_F(VoiceInputFlow, AServerThatClosesMidUtteranceIsARecognizerErrorAndStartWorksAgain) {
  auto input = initialised();
  ASSERT_TRUE(input->start());
  platform::RunLoop::main().runFor(1.0);
  // One second in, the utterance is still being recorded and sent, so the connection breaks in the
  // middle of it.
  listener_.stop();
  ASSERT_TRUE(waitUntil([&] { return !events_->errorCodes().empty(); }));
  // Leaves time for a second report to arrive, without which the check for exactly one error would
  // prove little.
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(events_->errorCodes(), std::vector<int>{KXVoiceInputErrorRecognizing}) << "once per utterance";
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
  EXPECT_FALSE(events_->hasResult());
  EXPECT_EQ(DVXVoiceRecognizer::sharedInstance()->currentSession(), nullptr) << "the failed session is dropped";
  // The retry starts: the server is gone, so the new session's connection is what fails.
  EXPECT_TRUE(input->start());
  input->cancel();
}

TEST_F(VoiceInputFlow, CancelWhileRecordingEndsReadyWithoutAResult) {
  auto input = initialised();
  ASSERT_TRUE(input->start());
  platform::RunLoop::main().runFor(1.0);
  input->cancel();
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
  // Long enough for the rest of the sample and its trailing silence, so an utterance still alive
  // after the cancel would have had time to bring a result.
  platform::RunLoop::main().runFor(4);
  EXPECT_TRUE(waitUntil([] { return DVXRecognizeSession::runningThreads() == 0; }, 5));
  EXPECT_FALSE(events_->hasResult());
  EXPECT_TRUE(events_->errorCodes().empty());
}

TEST_F(VoiceInputFlow, CancelWhileRecognisingIsReadyAtOnce) {
  // Keeps the listener from queueing a stop of its own, so the one below is the only stop.
  events_->stopOnEnd = false;
  auto input = initialised();
  ASSERT_TRUE(input->start());
  platform::RunLoop::main().runFor(1.0);
  input->stop();
  ASSERT_EQ(input->getState(), KXVoiceInputRecognising);
  // The main loop does not run between the stop and the last state check, so neither change of
  // state may wait for queued work.
  input->cancel();
  EXPECT_EQ(input->getState(), KXVoiceInputReady);
  EXPECT_TRUE(waitUntil([] { return DVXRecognizeSession::runningThreads() == 0; }, 5));
  EXPECT_TRUE(events_->errorCodes().empty());
}

// ---- the recognizer against a scripted server ----

struct RecognizerEvents : DVXVoiceRecognizerDelegate {
  std::mutex mutex;
  std::vector<int> errors;
  std::vector<std::string> results;
  void voiceRecognizerHasError(const platform::Error& error) override {
    std::lock_guard lock(mutex);
    errors.push_back(error.code);
  }
  void voiceRecognizerResult(const std::string& result) override {
    std::lock_guard lock(mutex);
    results.push_back(result);
  }
};

TEST(VoiceRecognizer, AMalformedResultIsATransferErrorAndDropsTheSession) {
  platform::Clock::setCurrent(std::make_shared<platform::ManualClock>());
  using voicetest::ScriptedSpeechPeer;
  // The peer holds one entry for each expected request. The first two answer the set-up with the
  // time and the session, and the last is JSON that breaks off inside its list.
  ScriptedSpeechPeer peer({ScriptedSpeechPeer::reply(R"({"ret":0,"time":"1400000000"})"),
                           ScriptedSpeechPeer::reply(R"({"ret":0,"session_id":"s1","token":"t1"})"), "",
                           ScriptedSpeechPeer::reply("{\"ret\":0,\"res\":[")});
  auto events = std::make_shared<RecognizerEvents>();
  {
    auto recognizer = std::make_shared<DVXVoiceRecognizer>();
    recognizer->setDelegate(events);
    recognizer->setPostUrl("127.0.0.1/cloud/cgi-bin/speech_stream");
    recognizer->setServerPort(peer.port());
    ASSERT_TRUE(recognizer->initRecognizerWithSampleRate(16000, 500'000, 10'000'000));
    ASSERT_TRUE(recognizer->startRecognizerSession());
    // 1000 bytes are 500 samples, about 0.03 s of audio.
    recognizer->sendRecognizerData(platform::Data(1000, 0));
    recognizer->finishRecognizerData();
    EXPECT_TRUE(waitUntil([&] {
      // The list is filled from a callback that can run on the sending thread, so the condition
      // reads it under the lock. Once no sending thread is left, the checks below do without it.
      std::lock_guard lock(events->mutex);
      return !events->errors.empty();
    }));
    EXPECT_TRUE(waitUntil([] { return DVXRecognizeSession::runningThreads() == 0; }, 5));
    EXPECT_EQ(events->errors, std::vector<int>{DVXRecognizerErrorTransfer});
    EXPECT_TRUE(events->results.empty());
    EXPECT_EQ(recognizer->currentSession(), nullptr);
  }
  // A short utterance went out as a first packet and a last one of padding.
  const auto requests = peer.requests();
  // Two requests set up the session and two carry the audio. A fifth would mean that the broken
  // reply had been asked for again.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[2].find("seq=0&"), std::string::npos);
  // The ampersand is part of the search, so that a number such as 10 could not pass for 1.
  EXPECT_NE(requests[3].find("seq=1&"), std::string::npos);
  platform::Clock::setCurrent(nullptr);
  DVXHttpProtocol::clearCarryOver();
}

}  // namespace
