// The engine against a server that answers with broken replies: each is a bad packet (result
// -2006, failure type 6), never a crash, and the next request still works.
#include <gtest/gtest.h>

#include <functional>

#include "loginsdk/quvok_protocol.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/loginsdk/wire_test_support.hpp"

namespace {

using namespace loginsdk;
using logintest::hex;

// Writes down the engine's callbacks in order, outcomes in `events` and the result of each network
// step in `results`, so a test can compare whole lists and notice a callback that comes twice.
class EngineRecorder : public QuvokProtocolDelegate {
 public:
  void loginSuccessSig(const MemSigList*, const QuvokUserInfo*, const Data*) override { events.push_back("success"); }
  void loginFailed(int type, const std::optional<std::string>&) override { events.push_back("failed " + std::to_string(type)); }
  void showPicture(const Data*) override { events.push_back("picture"); }
  void networkInfo(const QuvokNetworkStepInfo& info) override { results.push_back(info.wRst); }
  std::vector<std::string> events;
  std::vector<int16_t> results;
};

// Builds a reply to `request` from a plain body, with hooks to break its frame.
using Breaker = std::function<Data(const QuvokRequestFrame& request)>;

// The reply repeats the request's command and is sealed with the body key that came in the
// request, which is the key the engine will open it with. The cases below then spoil either the
// body or the finished frame.
Data replyFrame(const QuvokRequestFrame& request, const Data& body) {
  QuvokServerPkgHead head;
  head.wCommand = request.head.wCommand;
  return *buildReplyFrame(head, body, request.bodyKey);
}

// A well-formed answer: after the first three bytes comes the record count 1, then tag 0x17 with
// length 0x0e, which matches the 2 + 4 + 4 + 2 + 2 = 14 bytes that follow.
Data pingBody() { return hex("0000 00 0001 0017 000e 0001 5f5e1000 7f000001 1f90 0000"); }

TEST(BadReplyTest, EveryBrokenReplyIsABadPacket) {
  // The first six cases are framed and sealed correctly and go wrong only inside the body; for
  // example, one record claims 0x00ff = 255 bytes where 2 follow. The next three spoil the
  // finished frame: its first byte, its last byte, or the total length, which sits high byte first
  // in bytes 1 and 2. The last one leaves the frame whole but seals it with a key the engine does
  // not hold.
  struct Case {
    const char* what;
    Breaker reply;
  } cases[] = {
      {"a short body", [](const auto& r) { return replyFrame(r, hex("0000")); }},
      {"a record longer than the body", [](const auto& r) { return replyFrame(r, hex("0000 00 0001 0017 00ff 0001")); }},
      {"more records than there are", [](const auto& r) { return replyFrame(r, hex("0000 00 0003 0114 0001 aa")); }},
      {"a record whose fields overrun it", [](const auto& r) { return replyFrame(r, hex("0000 00 0001 000a 0006 0000 0001 0009 41")); }},
      {"a body of another command", [](const auto& r) { return replyFrame(r, hex("00 01 0010 00 00112233445566778899aabbccddeeff")); }},
      {"a sealed list under the wrong key", [](const auto& r) { return replyFrame(r, hex("0000 00 0001 0119 0010 00112233445566778899aabbccddeeff")); }},
      {"no STX", [](const auto& r) { auto f = replyFrame(r, pingBody()); f[0] = 0x05; return f; }},
      {"no ETX", [](const auto& r) { auto f = replyFrame(r, pingBody()); f.back() = 0x00; return f; }},
      {"a length shorter than its head", [](const auto& r) { auto f = replyFrame(r, pingBody()); f[1] = 0; f[2] = 16; return f; }},
      {"a body sealed under another key",
       [](const auto& r) {
         QuvokRequestFrame other = r;
         // One flipped bit in a copy of the request is enough; the real request keeps its key.
         other.bodyKey[0] ^= 1;
         return replyFrame(other, pingBody());
       }},
  };
  for (const auto& c : cases) {
    // Each case gets its own sandbox, server and engine, so nothing stored by one case can change
    // the outcome of the next.
    testsupport::TemporarySandbox sandbox;
    bool broken = true;
    loginservice::LoginServer server([&](ByteView frame, uint32_t, uint16_t) -> std::optional<Data> {
      auto request = parseRequestFrame(frame);
      if (!request) return std::nullopt;
      if (broken) {
        // Only the first readable request gets the broken reply. Later ones get a good ping
        // answer, which lets the second half of the case use the same server and engine.
        broken = false;
        return c.reply(*request);
      }
      return replyFrame(*request, pingBody());
    });
    // Port 0 lets the system choose a free port, so the port can be read and put into the settings
    // only after the start.
    ASSERT_TRUE(server.start(0).ok());
    logintest::pointSettingsAt(server.port());
    EngineRecorder recorder;
    auto engine = std::make_shared<QuvokProtocol>(8001, 1, 1, &recorder);
    auto& loop = platform::RunLoop::main();
    ASSERT_EQ(engine->pingServer(), QuvokSent) << c.what;
    ASSERT_TRUE(loop.runUntil([&] { return !recorder.events.empty(); }, 10.0)) << c.what;
    // Comparing the whole list also shows that a bad reply is reported once and that no success
    // goes with it.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"failed 6"})) << c.what;
    EXPECT_EQ(recorder.results, (std::vector<int16_t>{kQuvokBadPacket})) << c.what;
    EXPECT_EQ(engine->cPingRst(), 3) << c.what;

    ASSERT_EQ(engine->pingServer(), QuvokSent) << c.what;
    // The recorder is not cleared between the two pings, so the second outcome is awaited as the
    // second entry.
    ASSERT_TRUE(loop.runUntil([&] { return recorder.events.size() == 2; }, 10.0)) << c.what;
    EXPECT_EQ(recorder.events.back(), "success") << c.what << ": the next request is read afresh";
    // The engine holds a plain pointer to the recorder, so it goes first. Draining the loop then
    // finishes leftover work here, before the settings are cleared and the next case begins.
    engine.reset();
    loop.runUntilIdle();
    logintest::clearSettings();
  }
}

// A request connects first and encodes its records after: without a server it is "not
// connected" whatever its records; with one, a request missing its records opens the connection
// and sends nothing.
TEST(BadReplyTest, RequestsWithoutTheirRecordsConnectButAreNotSent) {
  struct Case {
    const char* what;
    bool server;
    int result;
  } cases[] = {
      {"no server to try", false, QuvokNotConnected},
      {"a server", true, QuvokRecordMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TemporarySandbox sandbox;
    size_t frames = 0;
    loginservice::LoginServer server([&](ByteView, uint32_t, uint16_t) -> std::optional<Data> {
      ++frames;
      return std::nullopt;
    });
    ASSERT_TRUE(server.start(0).ok());
    logintest::pointSettingsAt(server.port());
    if (!c.server) {
      auto& settings = platform::Settings::shared();
      // These overrides come after `pointSettingsAt` so that they have the last word. The server
      // runs in both cases, but in the first no host setting leads to it.
      for (const char* key : {"QuvokLoginHostA", "QuvokLoginHostB", "QuvokDefaultLoginHost"}) {
        settings.setOverrideForTesting(key, "");
      }
    }
    EngineRecorder recorder;
    {
      // The inner block ends the engine before the loop is drained and the settings are cleared.
      QuvokProtocol engine(8001, 1, 1, &recorder);
      // The result comes back from the call itself, before the loop has run, so a missing record
      // is known to the caller at once and no delegate callback follows.
      EXPECT_EQ(engine.checkPic(), c.result);
      EXPECT_EQ(engine.nameToUin(), c.result);
      EXPECT_EQ(engine.serverTime(), 0u) << "before any server time arrived";
      auto& loop = platform::RunLoop::main();
      if (c.server) {
        // The server sees the connection only once the loop has run, so it is awaited and not
        // checked straight after the calls.
        EXPECT_TRUE(loop.runUntil([&] { return server.connectionCount() == 1; }, 10.0));
      }
      // A frame sent by mistake would need a moment to arrive; without this pause the count of
      // zero frames could pass too early.
      loop.runFor(0.1);
    }
    // Two requests were made but one connection is expected, so the second uses the one the first
    // opened.
    EXPECT_EQ(server.connectionCount(), c.server ? 1u : 0u);
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(recorder.events.empty());
    platform::RunLoop::main().runUntilIdle();
    logintest::clearSettings();
  }
}

}  // namespace

namespace {

// A server that refuses every login with a bare reply code: no text record comes with it.
TEST(BadReplyTest, ARefusalWithoutTextGetsTheLocalText) {
  testsupport::TemporarySandbox sandbox;
  loginservice::LoginServer server([](ByteView frame, uint32_t, uint16_t) -> std::optional<Data> {
    auto request = parseRequestFrame(frame);
    if (!request) return std::nullopt;
    // The login waits behind the ping, so the ping must be answered properly or the refusal would
    // not be reached.
    if (request->head.wCommand == kQuvokPingCommand) return replyFrame(*request, pingBody());
    // The refusal has the same layout as the ping body: two bytes, the reply code 07, and a record
    // count of zero.
    return replyFrame(*request, hex("0001 07 0000"));
  });
  ASSERT_TRUE(server.start(0).ok());
  logintest::pointSettingsAt(server.port());
  logintest::RecordingDelegate delegate;
  auto& loop = platform::RunLoop::main();
  {
    QuvokSdk sdk("4.0.0.0", 1, &delegate, std::make_shared<logintest::TestSecretStore>());
    // A return of 0 means only that the login was accepted for processing; its outcome comes
    // through the delegate.
    ASSERT_EQ(sdk.loginWithPasswd("10001", logintest::kMapAppid, logintest::password("x"), 0, 0), 0);
    ASSERT_TRUE(loop.runUntil([&] { return !delegate.events.empty(); }, 10.0));
    // The failure type 16 and the 0x10 in the text are the same number, once in decimal and once
    // in hexadecimal. The server's own code 07 does not appear.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"failed 16 登录失败 本地代码：0x10"}));
  }
  loop.runUntilIdle();
  logintest::clearSettings();
}

}  // namespace
