// Recognition sessions against a scripted speech server on 127.0.0.1: how queued audio is cut
// into packets, a cancel before the last packet, a session that must connect on its own thread,
// and the 30 seconds a finished session stays ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "tests/voice/voice_test_support.hpp"
#include "voice/dvx_recognize_connection.hpp"

namespace {

using voicetest::ScriptedSpeechPeer;

// Connecting takes two requests in this order, the server time and then the session, so each
// script below begins with these two replies.
const std::string kTime = ScriptedSpeechPeer::reply(R"({"ret":0,"time":"1400000000"})");
const std::string kSession = ScriptedSpeechPeer::reply(R"({"ret":0,"session_id":"s1","token":"t1"})");
// The voice id of a first packet is the wall time of the clock, 1400000000 on the manual clock.
std::string result(const std::string& text) {
  // The voice id has to be that of the running utterance, since a reply with another id is skipped
  // while waiting. The sizes are sent as strings here.
  return ScriptedSpeechPeer::reply(
      R"({"ret":0,"voice_id":"1400000000","res":{"sentence_size":"1","sentence":[{"group_size":"1","group":[{"word_size":"1","word":[{"text":")" +
      text + R"("}]}]}]}})");
}

// Records the session's callbacks.
struct Listener : DVXRecognizeSessionDelegate {
  // Guards calls in note() and ended(), so polling for the end does not read the vector while a
  // callback is adding to it.
  std::mutex mutex;
  std::vector<std::string> calls;
  void note(const char* call) {
    std::lock_guard lock(mutex);
    calls.emplace_back(call);
  }
  void recognizeSessionDataTransferError(DVXRecognizeSession&) override { note("error"); }
  void recognizeSessionCompleted(DVXRecognizeSession&) override { note("completed"); }
  void recognizeSessionCanceled(DVXRecognizeSession&) override { note("canceled"); }
  // The first callback of whatever kind counts as the end. The tests therefore compare the whole
  // list afterwards, which also shows a wrong or a second callback.
  bool ended() {
    std::lock_guard lock(mutex);
    return !calls.empty();
  }
};

class RecognizeSession : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::setCurrent(clock_); }
  void TearDown() override {
    // The clock and the carry-over are shared by all sessions, so both are reset after the session
    // threads have ended. A thread still running could otherwise use them during the next test.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([] { return DVXRecognizeSession::runningThreads() == 0; }, 5));
    platform::Clock::setCurrent(nullptr);
    // Reply bytes left over from one test would be read as the start of the next test's first
    // reply.
    DVXHttpProtocol::clearCarryOver();
  }
  // The address has to be set before prepare(), and prepare() comes before the session is made.
  // The session is returned unconnected and takes the listener of this moment, so a test that
  // wants a fresh listener replaces listener_ first.
  std::shared_ptr<DVXRecognizeSession> sessionFor(const ScriptedSpeechPeer& peer) {
    connection_.setServerDomain("127.0.0.1");
    connection_.setPostUrl("/cloud/cgi-bin/speech_stream");
    connection_.setServerPort(peer.port());
    EXPECT_TRUE(connection_.prepare());
    auto session = connection_.createNewSession();
    session->setDelegate(listener_);
    return session;
  }
  // Keeps the main run loop turning while it waits, and gives false if no callback came within 10
  // seconds.
  bool waitForEnd() { return platform::RunLoop::main().runUntil([&] { return listener_->ended(); }, 10); }
  // The voice packets the peer received: their "seq" values.
  static std::vector<std::string> voiceSeqs(const ScriptedSpeechPeer& peer) {
    std::vector<std::string> seqs;
    for (const std::string& request : peer.requests()) {
      const size_t at = request.find("&seq=");
      // The time request carries cmd=11 and does not match, so connecting adds nothing to the
      // list.
      if (request.find("cmd=0") == std::string::npos || at == std::string::npos) continue;
      // The 5 is the length of "&seq=". From "&seq=12&version=2.0" this takes "12".
      seqs.push_back(request.substr(at + 5, request.find('&', at + 5) - at - 5));
    }
    return seqs;
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  DVXRecognizeConnection connection_;
  std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

// A chunk is 3200 bytes. 7000 bytes are two chunks and 600 bytes, which are padded by 2600 to a
// third. 1000 bytes fit in one padded chunk, yet still give two packets, because the first and the
// last are separate.
TEST_F(RecognizeSession, QueuedAudioIsCutIntoPacketsOfWholeChunks) {
  const struct {
    size_t bytes;
    size_t packets;
  } cases[] = {
      {1000, 2},  // a first packet, then a last one of padding alone
      {6400, 2},  // two whole chunks: first and last
      {7000, 3},  // two whole chunks and a padded rest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::string> answers{kTime, kSession};
    // The script holds one entry for each request: time, session, the packets before the last, and
    // the result for the last one. A wrong count would hand the result to the wrong packet.
    answers.insert(answers.end(), c.packets - 1, "");
    answers.push_back(result("科学大道"));
    ScriptedSpeechPeer peer(answers);
    listener_ = std::make_shared<Listener>();
    auto session = sessionFor(peer);
    // Connecting beforehand makes the session ready, and start() then runs on that connection.
    ASSERT_EQ(session->connect(), 0);
    EXPECT_TRUE(session->isReady());
    session->start();
    session->appendRecognizeData(platform::Data(c.bytes, 1));
    // Marks the end of the audio, without which the session has no last packet to send and gets no
    // result.
    session->finishRecognizeData();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(listener_->calls, std::vector<std::string>{"completed"});
    EXPECT_EQ(session->getRecognizeResult(), "科学大道");
    // A completed run leaves the session ready and connected, not closed.
    EXPECT_EQ(session->getSessionState(), DVXSessionReady);
    EXPECT_TRUE(session->isConnected());
    std::vector<std::string> expected;
    // Packets are numbered from 0 without gaps, so three packets give "0", "1", "2".
    for (size_t i = 0; i < c.packets; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(voiceSeqs(peer), expected);
    EXPECT_GT(session->getUploadTrafficSize(), 0u);
  }
}

TEST_F(RecognizeSession, ACancelBeforeTheLastPacketEndsTheRunStillConnected) {
  ScriptedSpeechPeer peer({kTime, kSession});
  auto session = sessionFor(peer);
  ASSERT_EQ(session->connect(), 0);
  session->start();
  // One whole chunk without finishRecognizeData(): there is something to send, but no last packet.
  session->appendRecognizeData(platform::Data(3200, 1));
  // Waiting for the sending state makes the cancel meet a run in progress rather than a thread
  // that has not got that far.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return session->getSessionState() == DVXSessionSending; }, 5));
  session->cancel();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"canceled"});
  EXPECT_EQ(session->getSessionState(), DVXSessionReady);
  EXPECT_TRUE(session->isConnected());
}

TEST_F(RecognizeSession, AnUnconnectedSessionConnectsOnItsThreadAndAFailedOneEndsWithAnError) {
  // Two entries for connecting and two for the voice: 100 bytes also make a first and a last
  // packet.
  ScriptedSpeechPeer peer({kTime, kSession, "", result("中关村")});
  auto session = sessionFor(peer);
  ASSERT_FALSE(session->isConnected());
  session->start();
  session->appendRecognizeData(platform::Data(100, 1));
  session->finishRecognizeData();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"completed"});
  EXPECT_EQ(session->getRecognizeResult(), "中关村");

  // A server that refuses the session: the run ends with a transfer error, disconnected.
  ScriptedSpeechPeer refusing({kTime, ScriptedSpeechPeer::reply(R"({"ret":-2})")});
  listener_ = std::make_shared<Listener>();
  auto failing = sessionFor(refusing);
  // No audio is queued, since the run already fails while it connects: the time is answered, but
  // the session reply has a "ret" other than 0.
  failing->start();
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(listener_->calls, std::vector<std::string>{"error"});
  EXPECT_EQ(failing->getSessionState(), DVXSessionFailed);
  EXPECT_FALSE(failing->isConnected());
}

TEST_F(RecognizeSession, AFinishedSessionStaysReadyForThirtySeconds) {
  ScriptedSpeechPeer peer({kTime, kSession});
  auto session = sessionFor(peer);
  ASSERT_EQ(session->connect(), 0);
  // connect() starts the period even without a run. At 29.9 seconds the session is still ready; at
  // exactly 30 it has expired, so the limit itself is outside.
  clock_->advance(29.9);
  EXPECT_TRUE(session->isReady());
  clock_->advance(0.1);
  EXPECT_FALSE(session->isReady());
  EXPECT_TRUE(session->isSessionExpried());
  // The connection closes and forgets what is not active.
  connection_.addSession(session);
  // Returns the sessions it took out of the list, and disconnects them as well.
  const auto removed = connection_.arrangeSessionList();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_TRUE(connection_.getSessionList().empty());
  EXPECT_FALSE(session->isConnected());
}

}  // namespace
