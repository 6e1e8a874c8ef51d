// Reading the speech server's replies: the splitter's carry-over and bounds, result assembly, and
// the protocol's reactions to what a scripted server answers.
#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "tests/support/refused_port.hpp"
#include "tests/voice/voice_test_support.hpp"
#include "voice/dvx_http_protocol.hpp"
#include "voice/dvx_http_texts.hpp"
#include "voice/dvx_reply_splitter.hpp"

namespace {

using voicetest::ScriptedSpeechPeer;

// Feeds one read to the splitter and returns the bodies it completed. The splitter is taken by
// reference because it keeps an unfinished reply between calls, so successive calls act as
// successive reads of one connection.
std::vector<std::string> split(DVXReplySplitter& splitter, std::string_view bytes, bool expectOk = true) {
  std::vector<platform::Data> bodies;
  EXPECT_EQ(splitter.split(voicetest::bytesOf(bytes), bodies), expectOk) << bytes;
  std::vector<std::string> texts;
  for (const auto& body : bodies) texts.emplace_back(body.begin(), body.end());
  return texts;
}

TEST(SpeechReplies, SplittingWhatArrives) {
  const std::string one = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  // The length is the second header line here and has no space after the colon; both forms have to
  // be found.
  const std::string two = "HTTP/1.1 200 OK\r\nContent-Type: x\r\nContent-Length:3\r\n\r\nabc";
  {
    DVXReplySplitter splitter;
    // Two complete replies in one read give two bodies in order, and nothing is left to carry.
    EXPECT_EQ(split(splitter, one + two), (std::vector<std::string>{"hello", "abc"}));
    EXPECT_EQ(splitter.carriedBytes(), 0u);
  }
  {
    // A reply in two reads: the first leaves it carried over and yields nothing.
    DVXReplySplitter splitter;
    // 30 bytes end inside the header name, after "Content-Lengt", so the length cannot be read
    // until the next call brings the rest.
    EXPECT_TRUE(split(splitter, one.substr(0, 30)).empty());
    EXPECT_EQ(splitter.carriedBytes(), 30u);
    // This read completes the first reply and brings 10 bytes of the second, which are carried
    // until the last call below.
    EXPECT_EQ(split(splitter, one.substr(30) + two.substr(0, 10)), (std::vector<std::string>{"hello"}));
    EXPECT_EQ(split(splitter, two.substr(10)), (std::vector<std::string>{"abc"}));
  }
  {
    // Without Content-Length a reply ends at its blank line and has no body.
    DVXReplySplitter splitter;
    EXPECT_EQ(split(splitter, "HTTP/1.1 200 OK\r\n\r\n" + one), (std::vector<std::string>{"hello"}));
    // A length without digits is taken like a missing one: no body and no failure.
    EXPECT_TRUE(split(splitter, "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n").empty());
  }
}

TEST(SpeechReplies, LengthsFromTheServerAreBounded) {
  // In order: a number too large for 64 bits, one byte above the limit of 1,048,576, a negative
  // number and a hexadecimal one.
  const char* refused[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 0x10\r\n\r\n",
  };
  for (const char* reply : refused) {
    DVXReplySplitter splitter;
    split(splitter, reply, false);
    // A refused reply also drops what was carried; kept bytes would make each later read fail on
    // the same header.
    EXPECT_EQ(splitter.carriedBytes(), 0u) << reply;
  }
  // A header that never ends is not kept for ever.
  DVXReplySplitter endless;
  // Exactly the maximum without a blank line is still kept as an unfinished header. The two bytes
  // of the next read go beyond it, and that read fails and empties the splitter.
  split(endless, std::string(DVXReplySplitter::kMaximumReplyHeader, 'x'));
  split(endless, "xx", false);
  EXPECT_EQ(endless.carriedBytes(), 0u);
  // The largest allowed body is waited for.
  DVXReplySplitter largest;
  EXPECT_TRUE(split(largest, "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n").empty());
}

TEST(SpeechReplies, ResultAssembly) {
  struct Case {
    const char* res;
    const char* result;
  };
  // Words are joined by commas within a group, while groups and sentences follow each other
  // directly: the groups (a, b) and (c) give "a,b" and "c", so "a,bc". Sizes may come as strings
  // or numbers, and a negative size or a missing list gives an empty text.
  const Case cases[] = {
      {R"({"sentence_size":"1","sentence":[{"group_size":"2","group":[{"word_size":"2","word":[{"text":"a"},{"text":"b"}]},{"word_size":"1","word":[{"text":"c"}]}]}]})",
       "a,bc"},
      {R"({"sentence_size":2,"sentence":[{"group_size":1,"group":[{"word_size":1,"word":[{"text":"北京"}]}]},{"group_size":1,"group":[{"word_size":1,"word":[{"text":"站"}]}]}]})",
       "北京站"},
      // Sizes beyond the lists sent are held to the lists.
      {R"({"sentence_size":"2147483647","sentence":[{"group_size":"900","group":[{"word_size":"5","word":[{"text":"x"}]}]}]})",
       "x"},
      {R"({"sentence_size":"-1","sentence":[]})", ""},
      {R"({})", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assembleResult(platform::parseJSON(std::string_view(c.res)).value()), c.result) << c.res;
  }
}

class ProtocolAgainstAScriptedServer : public ::testing::Test {
 protected:
  // Carried reply bytes outlast a protocol object, so they are cleared between tests.
  void TearDown() override { DVXHttpProtocol::clearCarryOver(); }

  // Collects the reported error codes in order and adds up the traffic in both directions.
  struct Errors : DVXHttpDelegate {
    std::vector<int64_t> codes;
    size_t uploaded = 0;
    size_t downloaded = 0;
    void httpProtocolHasError(const platform::Error& error) override { codes.push_back(error.code); }
    void uploadTrafficSize(size_t bytes) override { uploaded += bytes; }
    void downloadTrafficSize(size_t bytes) override { downloaded += bytes; }
  };

  // Sets the address and the delegate without opening a connection; prepareNetworkEnv() does that
  // and makes the first requests.
  std::unique_ptr<DVXHttpProtocol> connect(ScriptedSpeechPeer& peer, std::shared_ptr<Errors> errors) {
    auto protocol = std::make_unique<DVXHttpProtocol>();
    protocol->setServerIP("127.0.0.1");
    protocol->setServerPort(peer.port());
    protocol->setHttpDelegate(errors);
    return protocol;
  }
};

TEST_F(ProtocolAgainstAScriptedServer, TokenAndSessionRenewalKeepWaitingForTheResult) {
  platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(1386000000.5));
  const std::string result =
      R"({"ret":0,"voice_id":"1386000000","res":{"sentence_size":1,"sentence":[{"group_size":1,"group":[{"word_size":2,"word":[{"text":"好"},{"text":"号"}]}]}]}})";
  const std::string pause(ScriptedSpeechPeer::kPause);
  // Nine entries for nine requests, used up in order: time, session, two voice packets, then time,
  // time and token for the expired token, and time and session for the lost session. One request
  // more or less in a renewal would shift all later answers.
  ScriptedSpeechPeer peer({
      ScriptedSpeechPeer::reply(R"({"ret":0,"time":"100"})"),
      ScriptedSpeechPeer::reply(R"({"ret":0,"session_id":"S","token":"T"})"),
      "",  // the first voice packet is not answered at once
      // The last voice packet: a result of another utterance (skipped), "token expired", "session gone".
      ScriptedSpeechPeer::reply(R"({"ret":0,"voice_id":"OTHER","res":{"sentence_size":1}})") +
          ScriptedSpeechPeer::reply(R"({"ret":-604})") + ScriptedSpeechPeer::reply(R"({"ret":-603})"),
      ScriptedSpeechPeer::reply(R"({"ret":0,"time":"101"})"),
      ScriptedSpeechPeer::reply(R"({"ret":0,"time":"102"})"),  // the new token asks for the time again
      ScriptedSpeechPeer::reply(R"({"ret":0,"token":"T2"})"),
      ScriptedSpeechPeer::reply(R"({"ret":0,"time":"103"})"),
      ScriptedSpeechPeer::reply(R"({"ret":0,"session_id":"S2","token":"T3"})") + pause + ScriptedSpeechPeer::reply(result),
  });
  auto errors = std::make_shared<Errors>();
  auto protocol = connect(peer, errors);
  // Uses the first two entries, and stores the session id and token that the voice packets need.
  ASSERT_EQ(protocol->prepareNetworkEnv(), 0);
  EXPECT_EQ(protocol->sessionID(), "S");
  EXPECT_EQ(protocol->requestVoiceRecognition(platform::Data{1}, 16000, DVXPackageFirst, 0), "");
  // The voice id is the wall time at the first packet without its fraction: 1386000000.5 gives
  // "1386000000".
  EXPECT_EQ(protocol->voiceID(), "1386000000");
  // This one call reads past the other utterance's result, renews the token to T2, then the
  // session to S2 with T3, and goes on reading until its own result arrives behind the session
  // reply.
  EXPECT_EQ(protocol->requestVoiceRecognition(platform::Data{2}, 16000, DVXPackageLast, 1), "好,号");
  EXPECT_EQ(protocol->sessionID(), "S2");
  EXPECT_EQ(protocol->token(), "T3");
  // Each renewal asks for the time again, so the last of the answers, 103, is the one kept.
  EXPECT_EQ(protocol->serverTime(), "103");
  EXPECT_TRUE(errors->codes.empty());
  EXPECT_GT(errors->uploaded, 0u);
  EXPECT_GT(errors->downloaded, 0u);
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 9u);
  size_t voicePackets = 0;
  // The closing "&" keeps a longer command number that starts with 0 from matching. Each
  // comparison adds 1 or 0.
  for (const std::string& request : requests) voicePackets += request.find("&cmd=0&") != std::string::npos;
  EXPECT_EQ(voicePackets, 2u);  // renewals never send the voice again
  // Request 6 is the token renewal. It still names the old session S and uses the time 102 fetched
  // just before it, not 101.
  EXPECT_NE(requests[6].find("session_id=S&time=102&veri_str="), std::string::npos);
  platform::Clock::setCurrent(nullptr);
}

TEST_F(ProtocolAgainstAScriptedServer, FailuresAndTheirCodes) {
  {
    // A result with another error code ends the wait.
    ScriptedSpeechPeer peer({ScriptedSpeechPeer::reply(R"({"ret":0,"time":"1"})"),
                             ScriptedSpeechPeer::reply(R"({"ret":0,"session_id":"S","token":"T"})"),
                             ScriptedSpeechPeer::reply(R"({"ret":-5})")});
    auto errors = std::make_shared<Errors>();
    auto protocol = connect(peer, errors);
    ASSERT_EQ(protocol->prepareNetworkEnv(), 0);
    // A single packet may be first and last at once, so number 0 is sent as the last one and waits
    // for a result. The failure is an empty text; its code goes to the delegate.
    EXPECT_EQ(protocol->requestVoiceRecognition(platform::Data{1}, 16000, DVXPackageLast, 0), "");
    EXPECT_EQ(errors->codes, (std::vector<int64_t>{DVXHttpErrorResult}));
  }
  {
    // A refused session ("ret" not 0) fails without a report; the server time stays.
    ScriptedSpeechPeer peer({ScriptedSpeechPeer::reply(R"({"ret":0,"time":"7"})"), ScriptedSpeechPeer::reply(R"({"ret":3})")});
    auto errors = std::make_shared<Errors>();
    auto protocol = connect(peer, errors);
    // The same code is returned for a refusal as for a reply that never came, so a caller cannot
    // tell them apart by it.
    EXPECT_EQ(protocol->prepareNetworkEnv(), DVXHttpErrorNoReply);
    EXPECT_TRUE(errors->codes.empty());
    EXPECT_EQ(protocol->serverTime(), "7");
  }
  {
    // Values the server gives back for the query string must be plain tokens.
    ScriptedSpeechPeer peer({ScriptedSpeechPeer::reply(R"({"ret":0,"time":"1 HTTP/1.1\r\nX: y"})")});
    auto errors = std::make_shared<Errors>();
    auto protocol = connect(peer, errors);
    // In the JSON the escapes become a real line break. Put into the next query string, that would
    // end the request line early, so the time is not stored and the preparation fails.
    EXPECT_EQ(protocol->prepareNetworkEnv(), DVXHttpErrorNoReply);
    EXPECT_EQ(protocol->serverTime(), "");
  }
  {
    // A reply whose length is out of bounds is a failed read.
    ScriptedSpeechPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n{}"});
    auto errors = std::make_shared<Errors>();
    auto protocol = connect(peer, errors);
    EXPECT_EQ(protocol->prepareNetworkEnv(), DVXHttpErrorNoReply);
    // The two codes differ: the caller gets DVXHttpErrorNoReply, while the delegate hears of the
    // failed read as DVXHttpErrorTransfer.
    EXPECT_EQ(errors->codes, (std::vector<int64_t>{DVXHttpErrorTransfer}));
  }
  {
    // Nobody listening.
    const testsupport::RefusedPort closed;
    DVXHttpProtocol protocol;
    protocol.setServerIP("127.0.0.1");
    protocol.setServerPort(closed.port());
    // A failed connect has its own return code. No delegate is set here, so the return value is
    // all that is checked.
    EXPECT_EQ(protocol.prepareNetworkEnv(), DVXHttpErrorConnect);
  }
}

TEST_F(ProtocolAgainstAScriptedServer, TheReportOfTheChosenText) {
  platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(1386000000.5));
  ScriptedSpeechPeer peer({ScriptedSpeechPeer::reply(R"({"ret":0,"time":"1"})"),
                           ScriptedSpeechPeer::reply(R"({"ret":0,"session_id":"S","token":"T"})"), ""});
  auto errors = std::make_shared<Errors>();
  auto protocol = connect(peer, errors);
  protocol->setSource("VURN_MAP");
  // The report names the utterance by its voice id, which does not exist until a first voice
  // packet was sent.
  protocol->reportUserSelection("北京");  // before any voice packet: nothing
  ASSERT_EQ(protocol->prepareNetworkEnv(), 0);
  // Gives the protocol its voice id, 1386000000, which the report below carries.
  protocol->requestVoiceRecognition(platform::Data{1}, 16000, DVXPackageFirst, 0);
  protocol->reportUserSelection("");
  protocol->reportUserSelection("北京\r\nHost: x");  // would break the request line
  protocol->reportUserSelection("北京");
  protocol->releaseNetworkEnv();
  // The report is not waited for by its sender, so the peer may record it a little later. This
  // polls for up to 100 times 20 ms, about 2 seconds.
  for (int i = 0; i < 100 && peer.requests().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto requests = peer.requests();
  // Time, session, voice packet and one report: the three other calls of reportUserSelection()
  // sent nothing.
  ASSERT_EQ(requests.size(), 4u);
  // The text goes into the request line as its GB18030 bytes, neither as UTF-8 nor
  // percent-encoded. The request has no body, hence the Content-Length of 0.
  const auto gb = platform::encodeText("北京", platform::TextEncoding::GB18030).value();
  const std::string expected = "POST /cloud/cgi-bin/report?voiceid=1386000000&source=VURN_MAP&text=" +
                               std::string(gb.begin(), gb.end()) +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nContent-Type: application/octet-stream\r\n\r\n";
  EXPECT_EQ(requests[3], expected);
  platform::Clock::setCurrent(nullptr);
}

}  // namespace
