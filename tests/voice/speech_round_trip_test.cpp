// The voice input against the local speech server on 127.0.0.1: a spoken WAV (espeak-ng and
// sox) recorded through the file audio source, encoded, sent in packets and answered with the
// text registered for it; an unknown recording gets no result; the chosen text is reported.
#include <gtest/gtest.h>

#include "platform/audio/wav_file.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "service/speech_listener.hpp"
#include "service/speech_recordings.hpp"
#include "service/speech_service.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/voice/voice_test_support.hpp"
#include "voice/dvx_http_protocol.hpp"
#include "voice/dvx_recorder.hpp"
#include "voice/speech_settings.hpp"
#include "voice/voice_encoder.hpp"

namespace {

// The tests take an utterance through its stages by hand: a recorder turns a WAV file into PCM
// buffers, which a Buffers delegate collects, an encoder turns them into Speex, and the protocol
// object sends the packets and returns the reply. The service reads its recordings from a
// temporary folder, so a text has to be registered there before its recording is sent. A session
// must be prepared by connect before recognise can use the protocol, and one session can serve
// several utterances.
struct Buffers : DVXRecorderDelegate {
  std::vector<platform::Data> buffers;
  void recorderRecording(const platform::Data& buffer) override { buffers.push_back(buffer); }
};

class SpeechRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = listener_.bind(0);
    ASSERT_GT(port_, 0);
    listener_.start();
  }
  void TearDown() override {
    listener_.stop();
    // Work already queued on the main loop runs here and does not leak into the next test.
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
    DVXHttpProtocol::clearCarryOver();
  }

  // Records the WAV through the recorder as the voice input does, buffer by buffer.
  std::vector<platform::Data> record(const std::filesystem::path& wav) {
    // The manual clock is in place before the recorder exists and goes only after it has stopped,
    // so the buffers do not depend on the speed of the machine.
    platform::Clock::setCurrent(std::make_shared<platform::ManualClock>());
    auto buffers = std::make_shared<Buffers>();
    auto recorder = std::make_shared<DVXRecorder>();
    recorder->setDelegate(buffers);
    recorder->setInputSource(platform::AudioInputSource::fromFile(wav));
    recorder->initRecorderWithSampleRate(16000);
    EXPECT_TRUE(recorder->startRecording());
    const auto audio = platform::readWavFile(wav);
    // Runs for the length of the audio plus 0.2 s, so that the last buffer arrives: 32000 samples
    // give 2.2 s. The division holds for 16 kHz files.
    platform::RunLoop::main().runFor(static_cast<double>(audio.value().samples.size()) / 16000 + 0.2);
    recorder->stopRecording();
    platform::Clock::setCurrent(nullptr);
    return buffers->buffers;
  }

  // Encodes each buffer and sends it as one packet: the first of type 0, the last of type 2.
  std::string recognise(const std::vector<platform::Data>& buffers, DVXHttpProtocol& protocol) {
    // One encoder serves the whole utterance, because PCM that does not fill a frame waits in it
    // for the next buffer.
    VoiceEncoder encoder;
    EXPECT_EQ(voice_encoder_init(&encoder), 1);
    std::string result;
    for (size_t i = 0; i < buffers.size(); ++i) {
      std::vector<uint8_t> speex;
      int length = 0;
      EXPECT_EQ(voice_encode(&encoder, buffers[i].data(), static_cast<int>(buffers[i].size()), &speex, &length), 1);
      // The first test wins, so it takes at least two buffers to produce a last packet; three give
      // first, middle and last.
      const int type = i == 0 ? DVXPackageFirst : i + 1 == buffers.size() ? DVXPackageLast : DVXPackageMiddle;
      // Each reply replaces the one before, so the caller gets the answer to the last packet.
      result = protocol.requestVoiceRecognition(speex, 16000, type, static_cast<uint32_t>(i));
    }
    voice_encoder_destroy(&encoder);
    return result;
  }

  std::unique_ptr<DVXHttpProtocol> connect() {
    auto protocol = std::make_unique<DVXHttpProtocol>();
    protocol->setSource("VURN_MAP");
    protocol->setServerIP(platform::resolveIPv4Address("localhost"));
    protocol->setServerPort(static_cast<uint32_t>(port_));
    // Address and port have to be set before this call, which opens the session. A failure is
    // recorded but does not stop the test, and the protocol is returned all the same.
    EXPECT_EQ(protocol->prepareNetworkEnv(), 0);
    return protocol;
  }

  // The order matters: the service needs the folder's path and the listener needs the service.
  // Destruction runs the other way, so the folder goes last.
  testsupport::TemporaryFolder folder_;
  SpeechService service_{folder_.path() / "speech", speechCipherKey(), speechClientSecret()};
  SpeechListener listener_{service_, nullptr};
  int port_ = -1;
};

TEST_F(SpeechRoundTrip, ARegisteredRecordingIsAnsweredWithItsText) {
  const auto wav = folder_ / "tiananmen.wav";
  ASSERT_TRUE(voicetest::speakToWav("北京天安门", wav));
  const auto audio = platform::readWavFile(wav);
  ASSERT_TRUE(audio.ok());
  ASSERT_EQ(audio->sampleRate, 16000);
  ASSERT_TRUE(registerSpeechRecording(folder_.path() / "speech", audio->samples, "北京天安门,北京").ok());

  const auto buffers = record(wav);
  // Enough buffers for first, middle and last packets all to occur.
  ASSERT_GT(buffers.size(), 3u);
  auto protocol = connect();
  EXPECT_EQ(protocol->sessionID().size(), 32u);
  EXPECT_EQ(recognise(buffers, *protocol), "北京天安门,北京");

  protocol->reportUserSelection("北京天安门");
  protocol->releaseNetworkEnv();
  // The report reaches the service on its own time, so this polls for up to 100 × 20 ms = 2 s and
  // stops as soon as a text is there.
  for (int i = 0; i < 100 && service_.reportedTexts().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(service_.reportedTexts(), (std::vector<std::string>{"北京天安门"}));
}

TEST_F(SpeechRoundTrip, AnUnknownRecordingHasNoResult) {
  const auto wav = folder_ / "other.wav";
  ASSERT_TRUE(voicetest::speakToWav("西直门", wav));
  auto protocol = connect();
  EXPECT_EQ(recognise(record(wav), *protocol), "");
  // The session goes on: a second utterance on the same connection.
  const auto again = folder_ / "again.wav";
  ASSERT_TRUE(voicetest::speakToWav("中关村", again));
  const auto audio = platform::readWavFile(again);
  ASSERT_TRUE(registerSpeechRecording(folder_.path() / "speech", audio->samples, "中关村").ok());
  EXPECT_EQ(recognise(record(again), *protocol), "中关村");
}

TEST_F(SpeechRoundTrip, AClientWithoutTheSecretGetsNoSession) {
  DVXHttpProtocol protocol;
  protocol.setServerIP("127.0.0.1");
  protocol.setServerPort(static_cast<uint32_t>(port_));
  // The sessions made by connect keep the default secret. With another one the preparation fails,
  // which the client sees as a missing reply.
  protocol.setSecret("00000000");
  EXPECT_EQ(protocol.prepareNetworkEnv(), DVXHttpErrorNoReply);
  EXPECT_TRUE(protocol.sessionID().empty());
}

}  // namespace
