// What the engine puts in its requests and takes from the answers, as a server on 127.0.0.1 sees
// them: the ping's tries, its carrier record, the login after a picture round, the apps' bitmap
// and the server time the answers set.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "loginsdk/quvok_frame.hpp"
#include "loginsdk/quvok_protocol.hpp"
#include "loginsdk/quvok_tlv.hpp"
#include "service/login/login_server.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/loginsdk/wire_test_support.hpp"

namespace {

using namespace loginsdk;
using logintest::hex;

class Recorder : public QuvokProtocolDelegate {
 public:
  void loginSuccessSig(const MemSigList*, const QuvokUserInfo*, const Data*) override { events.push_back("success"); }
  void loginFailed(int type, const std::optional<std::string>&) override { events.push_back("failed " + std::to_string(type)); }
  void showPicture(const Data*) override { events.push_back("picture"); }
  void networkInfo(const QuvokNetworkStepInfo&) override {}
  std::vector<std::string> events;
};

// One request as the server read it: its sub-command and its records by tag, in order.
struct SeenRequest {
  uint16_t command = 0;
  uint16_t subCommand = 0;
  std::vector<uint16_t> tags;
  std::map<uint16_t, Data> values;
};

std::optional<SeenRequest> readRequest(ByteView frame) {
  auto request = parseRequestFrame(frame);
  if (!request) return std::nullopt;
  SeenRequest seen;
  seen.command = request->head.wCommand;
  const Data& body = request->body;
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(body[at] << 8 | body[at + 1]); };
  if (body.size() < 4) return std::nullopt;
  seen.subCommand = u16(0);
  const uint16_t count = u16(2);
  size_t at = 4;
  for (uint16_t i = 0; i < count && at + 4 <= body.size(); ++i) {
    const uint16_t tag = u16(at), length = u16(at + 2);
    if (at + 4 + length > body.size()) return std::nullopt;
    seen.tags.push_back(tag);
    seen.values[tag] = Data(body.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            body.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    at += 4 + length;
  }
  return seen;
}

Data replyFrame(const QuvokRequestFrame& request, const Data& body) {
  QuvokServerPkgHead head;
  head.wCommand = request.head.wCommand;
  return *buildReplyFrame(head, body, request.bodyKey);
}

class RequestRecordsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine.reset();
    loop.runUntilIdle();
    logintest::clearSettings();
  }
  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex);
    return requests;
  }

  testsupport::TemporarySandbox sandbox;
  std::mutex mutex;
  std::vector<SeenRequest> requests;
  Recorder recorder;
  std::unique_ptr<QuvokProtocol> engine;
  platform::RunLoop& loop = platform::RunLoop::main();
};

// A ping whose connection breaks is sent again, five times, before it counts as failed (on a
// fixed server, which every retry asks again).
TEST_F(RequestRecordsTest, APingIsTriedFiveTimesMoreBeforeItFails) {
  loginservice::LoginServer server([](ByteView, uint32_t, uint16_t) -> std::optional<Data> { return std::nullopt; });
  ASSERT_TRUE(server.start(0).ok());
  server.dropNextConnections(100);
  logintest::pointSettingsAt(server.port());
  engine = std::make_unique<QuvokProtocol>(8001, 1, 1, &recorder);
  const std::string host = "127.0.0.1";
  ASSERT_TRUE(engine->setServerIp(&host, server.port()));
  ASSERT_EQ(engine->pingServer(), QuvokSent);
  ASSERT_TRUE(loop.runUntil([&] { return engine->cPingRst() == 3; }, 20.0));
  EXPECT_EQ(server.connectionCount(), 6u) << "the first ping and five more";
}

// The ping names the carrier ("Unknown" without one); its answer's 0x17 sets the server time,
// and a 0x130 after it corrects that time. A login after a picture round sends the session
// record 0x104 and the ticket 0x106 only.
TEST_F(RequestRecordsTest, PingAndLoginRecords) {
  constexpr uint32_t kPingTime = 1600000000, kCorrectedTime = 2000000000;
  loginservice::LoginServer server([this](ByteView frame, uint32_t, uint16_t) -> std::optional<Data> {
    auto request = parseRequestFrame(frame);
    auto seenRequest = readRequest(frame);
    if (!request || !seenRequest) return std::nullopt;
    {
      std::lock_guard lock(mutex);
      requests.push_back(*seenRequest);
    }
    if (request->head.wCommand == kQuvokPingCommand) {
      // 0x17 then 0x130: version 1, the time, 127.0.0.1, port 8080, no reserved bytes.
      return replyFrame(*request, hex("0000 00 0002"
                                      " 0017 000e 0001 5f5e1000 7f000001 1f90 0000"
                                      " 0130 000e 0001 77359400 7f000001 1f90 0000"));
    }
    return replyFrame(*request, hex("0001 01 0000"));  // refused, whatever it was
  });
  ASSERT_TRUE(server.start(0).ok());
  logintest::pointSettingsAt(server.port());
  engine = std::make_unique<QuvokProtocol>(8001, 1, 1, &recorder);

  ASSERT_EQ(engine->pingServer(), QuvokSent);
  ASSERT_TRUE(loop.runUntil([&] { return !recorder.events.empty(); }, 10.0));
  EXPECT_EQ(recorder.events, std::vector<std::string>{"success"});
  ASSERT_EQ(seen().size(), 1u);
  const SeenRequest ping = seen()[0];
  EXPECT_EQ(ping.tags, (std::vector<uint16_t>{0x18, 0x141}));
  // 0x141: a version, the carrier's name after its 16-bit length, the network type, no reserve.
  const Data carrier = ping.values.at(0x141);
  ASSERT_GE(carrier.size(), 4u);
  const size_t nameLength = static_cast<size_t>(carrier[2] << 8 | carrier[3]);
  ASSERT_GE(carrier.size(), 4 + nameLength);
  EXPECT_EQ(std::string(carrier.begin() + 4, carrier.begin() + 4 + static_cast<std::ptrdiff_t>(nameLength)), "Unknown");
  EXPECT_GE(engine->serverTime(), kCorrectedTime);
  EXPECT_LE(engine->serverTime(), kCorrectedTime + 60) << "not the ping's own " << kPingTime;

  // After a picture round the session record stands for the account's records.
  engine->addBasicTlv(std::make_shared<QuvokTlv_Buff>(0x104, hex("0a0b0c")));
  MemSig tgtgt;
  tgtgt.sig = hex("01020304");
  tgtgt.sigKey = Data(16, 7);
  ASSERT_EQ(engine->loginWithPasswd(tgtgt), QuvokSent);
  ASSERT_TRUE(loop.runUntil([&] { return recorder.events.size() >= 2; }, 10.0));
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[1].subCommand, 1);
  EXPECT_EQ(seen()[1].tags, (std::vector<uint16_t>{0x104, 0x106}));
  EXPECT_EQ(seen()[1].values.at(0x104), hex("0a0b0c"));
}

// The apps' record asks for the bitmap 12, from the start and after every reset.
TEST_F(RequestRecordsTest, TheAppsRecordCarriesBitmap12) {
  engine = std::make_unique<QuvokProtocol>(8001, 1, 1, &recorder);
  for (int round = 0; round < 2; ++round) {
    auto apps = tlv_cast<QuvokTlv_0x116>(engine->basicTlvByTag(0x116));
    ASSERT_TRUE(apps) << round;
    EXPECT_EQ(apps->dwMiscBitmap, 12u) << round;
    Data encoded;
    ASSERT_EQ(apps->encode(encoded), 0);
    // tag, length, version, then the bitmap.
    ASSERT_GE(encoded.size(), 9u);
    EXPECT_EQ(Data(encoded.begin() + 5, encoded.begin() + 9), hex("0000000c")) << round;
    engine->setOtherAppidList({7, 8}, 0x20);
    engine->resetProtocol();
  }
}

}  // namespace
