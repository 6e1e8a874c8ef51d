// The upload envelope: what a request becomes on the wire as the receiving side reads it, and
// how replies are unwrapped, including the ways they fail.
#include <gtest/gtest.h>

#include "analytics/ana_encrypt_util.hpp"
#include "analytics/ana_zip_util.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "core/serialization/analyticskib.hpp"
#include "tests/analytics/net/net_test_support.hpp"

namespace {

using nettest::body;
using nettest::request;

// Takes the upload envelope apart from both ends, on byte buffers and without a network. Requests
// built by AnaKibWrapHelper are read back with decodeUploadRequest through decodeOrFail, which
// records the decoder's reason as a test failure and carries on with an empty request. Replies
// come from encodeUploadReply, or from replyBytes where a test needs a record the server would not
// write, and go into createRspData. The fixture resets the process-wide type register before each
// test and registers TestBody for one reply command, which decides whether a reply's body becomes
// an object. Failures are compared by the code and description left in platform::Error.
AnaUploadRequest decodeOrFail(const platform::Data& posted, const std::string& key = analyticsDefaultBodyKey()) {
  auto decoded = decodeUploadRequest(posted, "detail", key);
  if (const auto* why = std::get_if<std::string>(&decoded)) ADD_FAILURE() << *why;
  return std::get_if<AnaUploadRequest>(&decoded) ? std::get<AnaUploadRequest>(decoded) : AnaUploadRequest{};
}

class UploadEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnaProtocolDataRegister::sharedInstance().resetForTesting();
    AnaProtocolDataRegister::sharedInstance().registResponseObjectType<nettest::TestBody>(nettest::kTestReplyCommand);
  }
  AnaKibWrapHelper wrapper_;
};

TEST_F(UploadEnvelopeTest, ARequestCarriesItsFieldsAndItsBodyCodedAsTheStrategySays) {
  // Built once and wrapped in each round. The fields set below it are not among the arguments of
  // the request() helper.
  auto r = request(207, body(5, "payload"));
  r->hardwareOs = "x86_64;Linux7.0";
  r->vop = "42";
  r->bundleId = "com.corvath.vurnmap";
  struct Case {
    const char* name;
    int zipAlg, encAlg;
    std::string passedKey, keyThatOpens;
  };
  // -1 / -1 asks for the default coding and the default key, so the key passed is ignored. The
  // second row names compression 2 and cipher 1 itself, and then the passed key counts. Both must
  // arrive marked as cipher 1 and compression 2, although different keys open them.
  const std::vector<Case> cases = {
      {"defaults use the default body key whatever is passed", -1, -1, "ignored!", analyticsDefaultBodyKey()},
      {"DES named outright takes the passed key", 2, 1, "12345678", "12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Error error;
    const auto posted = wrapper_.createReqData(*r, "detail", "upload", "access", c.zipAlg, c.encAlg, c.passedKey, &error);
    ASSERT_TRUE(posted) << error.description;
    const AnaUploadRequest got = decodeOrFail(*posted, c.keyThatOpens);
    EXPECT_EQ(got.servantName, "upload");
    EXPECT_EQ(got.funcName, "access");
    EXPECT_EQ(got.record.platformId, 2);
    EXPECT_EQ(got.record.productId, "app");
    EXPECT_EQ(got.record.cmd, 207);
    EXPECT_EQ(got.record.hardwareOs, "x86_64;Linux7.0");
    EXPECT_EQ(got.record.vop, "42");
    // Not set on the request, so it has to arrive empty.
    EXPECT_EQ(got.record.reserved, "");
    EXPECT_EQ(got.record.bundleId, "com.corvath.vurnmap");
    EXPECT_EQ(got.record.encryType, 1);
    EXPECT_EQ(got.record.zipType, 2);
    // body is what the decoder made of the record, whereas record.sBuffer still holds the bytes as
    // they travelled.
    EXPECT_EQ(got.body, nettest::bodyBytes(5, "payload"));
    EXPECT_NE(platform::Data(got.record.sBuffer.begin(), got.record.sBuffer.end()), got.body) << "coded on the wire";
  }
}

TEST_F(UploadEnvelopeTest, AnEmptyBodyTravelsUncoded) {
  // Two ways to have no body: no object at all, and an object whose setDataToBuffer returns false.
  // Both must give the same envelope.
  for (auto b : {std::shared_ptr<nettest::TestBody>(), [] {
                   auto silent = body(0, "");
                   silent->writes = false;
                   return silent;
                 }()}) {
    platform::Error error;
    // Neither 7 nor 9 names a known algorithm. With a body such a number ends in code 5; here the
    // look-up must not matter, and the record is marked 0 / 0.
    const auto posted = wrapper_.createReqData(*request(200, b), "detail", "upload", "access", 7, 9, "", &error);
    ASSERT_TRUE(posted) << "unknown algorithms do not matter without a body";
    const AnaUploadRequest got = decodeOrFail(*posted);
    EXPECT_TRUE(got.record.sBuffer.empty());
    EXPECT_EQ(got.record.encryType, 0);
    EXPECT_EQ(got.record.zipType, 0);
  }
}

TEST_F(UploadEnvelopeTest, WrappingFailsBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::optional<std::string> key, servant, func;
    int zipAlg, encAlg;
    int code;
    std::string description;
  };
  // The rows share the five-character key "short", but only the row that names DES outright uses
  // it; the -1 rows take the default key and so fail for their own reason. A missing name gives
  // code 8, while an empty servant name is found only when the packet is encoded and gives code 7.
  const std::vector<Case> cases = {
      {"no key", std::nullopt, "upload", "access", -1, -1, 8, "error requestKey is nil "},
      {"no servant", "detail", std::nullopt, "access", -1, -1, 8, "error requestServant is nil "},
      {"no function", "detail", "upload", std::nullopt, -1, -1, 8, "error requestFunc is nil "},
      {"unknown compression", "detail", "upload", "access", 3, -1, 5, "error got zip util"},
      {"unknown cipher", "detail", "upload", "access", -1, 2, 5, "error got encrypt util"},
      {"a key too short for DES", "detail", "upload", "access", 2, 1, 5, "error encrypt or zip data"},
      {"empty servant", "detail", "", "access", -1, -1, 7, "error encode req packet ServantName must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Error error;
    EXPECT_FALSE(wrapper_.createReqData(*request(207, body(1, "x")), c.key, c.servant, c.func, c.zipAlg, c.encAlg,
                                        "short", &error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.description, c.description);
  }
}

TEST_F(UploadEnvelopeTest, RequestIdsFollowEachOther) {
  // The counter belongs to the class and not to this wrapper, so requests built by earlier tests
  // have moved it on. Only after the reset is the first id 0.
  AnaKibWrapHelper::resetRequestIdForTesting();
  platform::Error error;
  for (int expected = 0; expected < 3; ++expected) {
    const auto posted = wrapper_.createReqData(*request(200, nullptr), "detail", "upload", "access", -1, -1, "", &error);
    ASSERT_TRUE(posted);
    EXPECT_EQ(decodeOrFail(*posted).requestId, expected);
  }
}

// Reply bytes with the given record under "detail".
platform::Data replyBytes(const common::ResponsePackage& record, bool omitCoding = false) {
  analyticskib::UniPacket packet;
  packet.requestId = 1;
  packet.servantName = "upload";
  packet.funcName = "access";
  if (omitCoding) {
    // A reply without tags 4 to 6: a record type of its own with the first four fields.
    struct Short : analyticsrul::VsxStructBase {
      common::ResponsePackage r;
      // Bears the name of the real record, so that the missing tags are the one thing that differs
      // from a full reply.
      static std::string_view className() { return "common.ResponsePackage"; }
      void writeTo(common::OutStream& out) const {
        out.write(r.result, 0);
        out.write(r.cmd, 1);
        out.write(r.sBuffer, 2);
        out.write(r.gateWayIp, 3);
      }
      // Left empty because a Short is only written here; the receiving code reads these bytes as a
      // ResponsePackage.
      void readFrom(common::InStream&) {}
    } shortRecord;
    shortRecord.r = record;
    packet.put("detail", shortRecord);
  } else {
    packet.put("detail", record);
  }
  std::string encoded;
  packet.encode(encoded);
  return platform::Data(encoded.begin(), encoded.end());
}

TEST_F(UploadEnvelopeTest, RepliesUnwrapIntoTheRegisteredBody) {
  AnaUploadReply reply;
  reply.cmd = nettest::kTestReplyCommand;
  reply.body = nettest::bodyBytes(9, "strategy");
  reply.gateWayIp = "10.0.0.1";
  reply.serverTime = 1400000000123;
  platform::Error error;
  // No cipher key is passed, so the wrapper has to fall back on the default reply key, the one the
  // reply was coded with.
  auto object = wrapper_.createRspData(encodeUploadReply(reply, 3, "detail", analyticsDefaultReplyKey()), "detail",
                                       std::nullopt, &error);
  ASSERT_TRUE(object);
  EXPECT_EQ(error.code, 0) << error.description;
  EXPECT_EQ(object->cmd, nettest::kTestReplyCommand);
  EXPECT_EQ(object->gateWayIp, "10.0.0.1");
  EXPECT_EQ(object->serverTime, 1400000000123);
  auto parsed = std::dynamic_pointer_cast<nettest::TestBody>(object->sBuffer);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->number, 9);
  EXPECT_EQ(parsed->text, "strategy");

  // In a reply -1 / -1 means that the body is not coded at all, whereas the same pair passed to
  // createReqData asks for the default coding.
  reply.encodeBody = false;
  object = wrapper_.createRspData(encodeUploadReply(reply, 3, "detail", ""), "detail", std::nullopt, &error);
  ASSERT_TRUE(object && object->sBuffer) << "a body marked -1 / -1 is taken as it came";
  EXPECT_EQ(object->encryType, -1);
}

TEST_F(UploadEnvelopeTest, RepliesFailAsTheirFaultsSay) {
  // Serves as the base of the hand-made replies below. Its body is plain bytes, which matters to
  // the last row.
  common::ResponsePackage plainBody;
  plainBody.cmd = nettest::kTestReplyCommand;
  const platform::Data plain = nettest::bodyBytes(1, "x");
  plainBody.sBuffer.assign(plain.begin(), plain.end());

  struct Case {
    const char* name;
    platform::Data bytes;
    std::optional<std::string> key;
    int code;
    std::string descriptionStart;
  };
  // The first four rows fail at the packet or its attribute, before the body is looked at. With
  // the coding tags left out, the record does not read as -1 / -1, so a cipher is looked up and
  // none is found. The last row claims cipher 1 and compression 2 over bytes that were never
  // coded, so the look-up works and the deciphering fails.
  const std::vector<Case> cases = {
      {"shorter than four bytes", platform::Data{0, 0, 1}, "detail", 7, "error decode rsp packet "},
      {"garbage", platform::dataFromString("<html>502 Bad Gateway</html>"), "detail", 7, "error decode rsp packet "},
      {"no reply key", replyBytes(plainBody), std::nullopt, 8, "error requestKey is nil "},
      {"under another key", replyBytes(plainBody), "other", 7, "error decode rsp packet UniAttribute not found"},
      {"coding tags omitted with a body", replyBytes(plainBody, true), "detail", 5, "error got encrypt util"},
      {"a body that does not decipher", [&] {
         common::ResponsePackage bad = plainBody;
         bad.encryType = 1;
         bad.zipType = 2;
         return replyBytes(bad);
       }(), "detail", 5, "error encrypt or zip data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Error error;
    // The result is not looked at; the test compares only the error. Descriptions are matched by
    // their start, since the decoder's own words may follow.
    wrapper_.createRspData(c.bytes, c.key, std::nullopt, &error);
    EXPECT_EQ(error.code, c.code);
    EXPECT_TRUE(error.description.starts_with(c.descriptionStart)) << error.description;
  }
}

TEST_F(UploadEnvelopeTest, RepliesWithoutARegisteredBodyHaveNone) {
  for (int cmd : {0, 999}) {
    common::ResponsePackage record;
    record.cmd = cmd;
    // Marks the body as plain, so nothing can fail in decoding and the missing object is due to
    // the command alone. That no class is registered is not an error: the record still arrives
    // with code 0.
    record.encryType = -1;
    record.zipType = -1;
    const platform::Data bytes = nettest::bodyBytes(1, "x");
    record.sBuffer.assign(bytes.begin(), bytes.end());
    platform::Error error;
    auto object = wrapper_.createRspData(replyBytes(record), "detail", std::nullopt, &error);
    ASSERT_TRUE(object);
    EXPECT_EQ(error.code, 0);
    EXPECT_FALSE(object->sBuffer);
  }
}

TEST(UploadEnvelopeServerTest, BadRequestsAreRefusedWithAReason) {
  AnaKibWrapHelper wrapper;
  platform::Error error;
  const auto posted = wrapper.createReqData(*request(207, body(1, "x")), "detail", "upload", "access", 2, 1, "12345678",
                                            &error);
  ASSERT_TRUE(posted);
  // Three ways to spoil a request: two bytes that are no packet, a whole request opened with the
  // wrong key, and the right key on a request that lost its last three bytes. Each must give the
  // string side of the result, which carries the reason.
  for (const auto& [bytes, key] : std::vector<std::pair<platform::Data, std::string>>{
           {platform::Data{1, 2}, analyticsDefaultBodyKey()},
           {*posted, "87654321"},
           {platform::Data(posted->begin(), posted->end() - 3), "12345678"}}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(decodeUploadRequest(bytes, "detail", key)));
  }
}

}  // namespace

namespace {

// Exists only to compete with TestBody for the same number; its reader is not called here.
class OtherBody : public AnaLocalObjInitWithKibProtocol {
 public:
  bool initLocalObjWithKibBuffer(common::InStream&) override { return true; }
};

TEST(ProtocolDataRegisterTest, TheFirstClassRegisteredForANumberStays) {
  auto& reg = AnaProtocolDataRegister::sharedInstance();
  reg.resetForTesting();
  reg.registResponseObjectType<nettest::TestBody>(301);
  // This second registration for 301 must change nothing, neither replace TestBody nor fail.
  reg.registResponseObjectType<OtherBody>(301);
  EXPECT_TRUE(std::dynamic_pointer_cast<nettest::TestBody>(reg.getResponseObjectType(301)()));
  // getResponseObjectType returns a function that makes the object, and an empty one for an
  // unknown number. It has to be tested before it is called.
  EXPECT_FALSE(reg.getResponseObjectType(302));
  reg.registRequestObjectType<nettest::TestBody>(1);
  reg.registRequestObjectType<nettest::TestBody>(2);
  auto keys = reg.getRequestObjectTypeKeys();
  // Sorted so that the comparison does not depend on the order in which the register lists its
  // keys.
  std::sort(keys.begin(), keys.end());
  // 301 is absent although it was registered above: reply types and request types are kept apart.
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2}));
}

}  // namespace
