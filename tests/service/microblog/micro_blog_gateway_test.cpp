// The stand-in microblog gateway's verify-code step: an account that asks for a code gets a
// picture of it, and the gateway takes the typed code once, for that account, within its time.
#include "service/microblog/micro_blog_gateway.hpp"

#include <gtest/gtest.h>

#include "share/microblog/wire/micro_blog_packets.hpp"
#include "share/microblog/wire/micro_blog_sealing.hpp"
#include "tests/support/verify_picture_reader.hpp"

namespace {

using platform::Data;

// Client and gateway must be given the same licence and sealing key, otherwise neither could read
// the other's packets.
constexpr const char* kLicence = "5A3C9E17B2D40F68";
constexpr const char* kSealingKey = "q7#Lm2@Vx9!Rk4$T";
constexpr uint32_t kPlain = 10001;   // signs in with its password
constexpr uint32_t kAsking = 10003;  // answers a verify picture first
constexpr uint32_t kOther = 10004;   // answers a verify picture too
constexpr int64_t kNow = 1'800'000'000;
// The one password hash the fixture's account check accepts; signIn sends it for every account.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";

// Plays the client against a gateway in memory: each helper builds a sealed packet, posts it and
// opens the reply with the same key. The time is passed in with each request, so expiry is tested
// without waiting.
class MicroBlogGatewayTest : public ::testing::Test {
 protected:
  // Expects HTTP status 200 even for refusals, which the gateway reports inside the sealed reply
  // as ret. An unreadable reply fails the test and comes back as an empty Reply, so the caller can
  // go on.
  microblog::Reply answer(const Data& body, int64_t when = kNow, const char* path = "g/api") {
    const auto answered = gateway_.answerPost(path, body, when);
    EXPECT_EQ(answered.status, 200);
    const auto reply = microblog::readReply(answered.body, key_);
    EXPECT_TRUE(reply);
    return reply.value_or(microblog::Reply{});
  }
  microblog::Reply signIn(uint32_t uin, int64_t when = kNow) {
    return answer(microblog::loginRequest(client_, uin, kMd5, key_), when);
  }
  microblog::Reply sendCode(uint32_t uin, const std::string& verifyKey, const std::string& code, int64_t when = kNow) {
    return answer(microblog::verifyCodeRequest(client_, uin, verifyKey, code, key_), when);
  }
  // The code a person reads off the picture.
  static std::string codeOf(const microblog::Reply& challenge) {
    // Reads the digits out of the picture itself, so the tests depend on what a person would see
    // and not on a look into the gateway's state.
    const auto code = testsupport::readVerifyPicture(challenge.verifyByte);
    EXPECT_TRUE(code) << "the picture is a PNG of the code";
    return code.value_or("");
  }

  // Must stay above key_, which is initialised from these bytes; members are initialised in the
  // order of their declaration.
  const std::array<uint8_t, cipher::kTeaKeyLength> keyBytes_ = *microblog::sealingKey(kSealingKey);
  cipher::TeaKey key_{keyBytes_};
  microblog::Client client_{kLicence, "test-agent", "imei"};
  // The password is checked first, so a wrong one is refused for any account. After that kPlain
  // signs in directly and every other uin is asked for a code.
  MicroBlogGateway gateway_{kLicence, kSealingKey, [](uint32_t uin, const std::string& md5) {
                              if (md5 != kMd5) return MicroBlogGateway::Account::WrongPassword;
                              return uin == kPlain ? MicroBlogGateway::Account::SignedIn
                                                   : MicroBlogGateway::Account::AsksVerifyCode;
                            }};
};

TEST_F(MicroBlogGatewayTest, AnAccountThatAsksForACodeGetsAPictureOfItAndItsRightCodeOpensASession) {
  EXPECT_EQ(signIn(kPlain).ret, 0) << "an account that asks nothing signs in at once";

  const auto challenge = signIn(kAsking);
  // The value 101 asks for a code: the reply brings a picture and a verifyKey but no sid yet. The
  // key is what ties the later answer to this picture.
  ASSERT_EQ(challenge.ret, 101);
  EXPECT_TRUE(challenge.sid.empty());
  EXPECT_EQ(challenge.verifyKey.size(), 32u);
  const std::string code = codeOf(challenge);
  EXPECT_EQ(code.size(), 4u);

  const auto session = sendCode(kAsking, challenge.verifyKey, code);
  EXPECT_EQ(session.requestId, microblog::kVerifyCodeRequest);
  ASSERT_EQ(session.ret, 0) << session.errorString;
  ASSERT_FALSE(session.sid.empty());
  // The session is a real one: the upload gateway takes a post with it.
  const auto posted = answer(microblog::postRequest(client_, session.sid, session.ksid, "你好", {}, key_), kNow,
                             "fileupload_vantor/api");
  EXPECT_EQ(posted.ret, 0);
  ASSERT_EQ(gateway_.posts().size(), 1u);
  // The post is booked to the account that answered the picture, so the session carries the right
  // uin.
  EXPECT_EQ(gateway_.posts()[0].uin, kAsking);
}

TEST_F(MicroBlogGatewayTest, ACodeIsTakenOnceForItsAccountWithinItsTime) {
  enum class Before { Nothing, WrongCode, RightCode, NewPicture };
  // Each row signs in for a new picture, lets one thing happen before, then sends the answer under
  // test. A wrong code against a live picture gives -4; every answer that no longer has, or never
  // had, a live picture gives -5.
  const struct {
    const char* what;
    Before before;
    uint32_t answeringUin;
    bool rightKey;
    bool rightCode;
    int64_t secondsLater;
    int32_t ret;
    const char* error;
  } cases[] = {
      {"the right code", Before::Nothing, kAsking, true, true, 0, 0, ""},
      {"the right code at the last second", Before::Nothing, kAsking, true, true, MicroBlogGateway::kChallengeSeconds, 0, ""},
      {"a wrong code", Before::Nothing, kAsking, true, false, 0, -4, "验证码错误"},
      {"the right code after a wrong one", Before::WrongCode, kAsking, true, true, 0, -5, "验证码已过期"},
      {"the right code a second time", Before::RightCode, kAsking, true, true, 0, -5, "验证码已过期"},
      {"the first picture's code after a new picture", Before::NewPicture, kAsking, true, true, 0, -5, "验证码已过期"},
      {"a key nobody was given", Before::Nothing, kAsking, false, true, 0, -5, "验证码已过期"},
      {"another account's key and code", Before::Nothing, kOther, true, true, 0, -5, "验证码已过期"},
      {"the right code too late", Before::Nothing, kAsking, true, true, MicroBlogGateway::kChallengeSeconds + 1, -5,
       "验证码已过期"},
  };
  // The rows share one gateway. Each begins with a fresh sign-in, whose picture replaces what the
  // row before may have left open.
  for (const auto& c : cases) {
    const auto challenge = signIn(kAsking);
    ASSERT_EQ(challenge.ret, 101) << c.what;
    const std::string code = codeOf(challenge);
    // A code that differs from the right one in its last digit.
    std::string wrong = code;
    // Raises the last digit by one and wraps 9 to 0: "1234" becomes "1235" and "1239" becomes
    // "1230". It stays a digit, so only its value is wrong.
    wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
    switch (c.before) {
      case Before::Nothing: break;
      // One wrong try already uses the picture up, which is why the right code gets -5 afterwards
      // and not a session.
      case Before::WrongCode: EXPECT_EQ(sendCode(kAsking, challenge.verifyKey, wrong).ret, -4) << c.what; break;
      case Before::RightCode: EXPECT_EQ(sendCode(kAsking, challenge.verifyKey, code).ret, 0) << c.what; break;
      case Before::NewPicture: EXPECT_EQ(signIn(kAsking).ret, 101) << c.what; break;
    }
    // The answer is sent secondsLater after a sign-in at kNow. Exactly kChallengeSeconds later is
    // still in time, one second more is not.
    const auto reply = sendCode(c.answeringUin, c.rightKey ? challenge.verifyKey : std::string(32, 'a'),
                                c.rightCode ? code : wrong, kNow + c.secondsLater);
    EXPECT_EQ(reply.ret, c.ret) << c.what;
    EXPECT_EQ(reply.errorString, c.error) << c.what;
    // A session id comes with success and with nothing else.
    EXPECT_EQ(reply.sid.empty(), c.ret != 0) << c.what;
  }
}

TEST_F(MicroBlogGatewayTest, AVerifyCodeRequestWithoutItsFieldsIsRefused) {
  // The packet is put together by hand, because verifyCodeRequest fills in a verifyKey each time.
  microblog::Packet packet;
  packet.requestId = microblog::kVerifyCodeRequest;
  packet.funcName = std::string(microblog::kVerifyCodeFunction);
  std::string licence(kLicence);
  // The licence goes into the open part with a closing zero byte, while the account and the code
  // go into the sealed part.
  licence.push_back('\0');
  packet.open.put("licence", microblog::byteList(Data(licence.begin(), licence.end())));
  packet.sealed.put("uin", static_cast<long long>(kAsking));
  packet.sealed.put("verifyCode", std::string("1234"));
  // An incomplete packet is refused with HTTP status 400 instead of a sealed reply, so the
  // answer() helper, which expects 200, cannot be used here.
  EXPECT_EQ(gateway_.answerPost("g/api", microblog::encodePacket(packet, key_), kNow).status, 400)
      << "no verifyKey";
}

}  // namespace
