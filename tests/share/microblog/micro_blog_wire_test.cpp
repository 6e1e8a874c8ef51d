// The microblog gateway's wire form: the sealing against a reference computed outside this code
// (16-round TEA in the padded chaining, fixed random bytes), its refusals, and the request packets
// read back with the serialisation alone.
#include <gtest/gtest.h>

#include "share/microblog/wire/micro_blog_packets.hpp"
#include "share/microblog/wire/micro_blog_sealing.hpp"

namespace {

const auto kKey = *microblog::sealingKey("q7#Lm2@Vx9!Rk4$T");

std::string hex(const platform::Data& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) text += std::string{kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

platform::Data bytesOf(std::string_view text) { return platform::Data(text.begin(), text.end()); }

TEST(MicroBlogSealingTest, SealsAsTheReferenceAndUnsealsBack) {
  const cipher::TeaPadding padding{0x5d, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Reference values from an independent implementation of the gateway's sealing.
  const struct {
    std::string plain;
    size_t sealedLength;
    std::string sealedHex;
  } cases[] = {
      {"abcdef", 16, "e5aaf661c60b8acef4ca90db624846a4"},                           // pad 0
      {"abcdefg", 24, "d9f1fd711a1da07847947c7c728679b36728ed361ed3421f"},          // pad 7
  };
  for (const auto& c : cases) {
    const auto sealed = microblog::seal(bytesOf(c.plain), kKey, padding);
    EXPECT_EQ(sealed.size(), c.sealedLength) << c.plain;
    EXPECT_EQ(hex(sealed), c.sealedHex) << c.plain;
    EXPECT_EQ(microblog::unseal(sealed, kKey), bytesOf(c.plain));
    // With the generator's own random bytes the length is the same and it still unseals.
    const auto random = microblog::seal(bytesOf(c.plain), kKey);
    EXPECT_EQ(random.size(), c.sealedLength);
    EXPECT_EQ(microblog::unseal(random, kKey), bytesOf(c.plain));
  }
}

TEST(MicroBlogSealingTest, RefusesWhatIsNotASealedString) {
  const auto sealed = microblog::seal(bytesOf("abcdefg"), kKey, cipher::TeaPadding{});
  platform::Data lastBlockChanged = sealed;
  lastBlockChanged.back() ^= 0x40;  // the zero tail no longer deciphers to zeros
  const platform::Data cases[] = {
      lastBlockChanged,
      platform::Data(sealed.begin(), sealed.end() - 1),      // not a multiple of 8
      platform::Data(sealed.begin(), sealed.begin() + 8),    // shorter than 16
      {},
  };
  for (const auto& bytes : cases) EXPECT_FALSE(microblog::unseal(bytes, kKey)) << bytes.size();
  const auto otherKey = *microblog::sealingKey("0123456789abcdef");
  EXPECT_FALSE(microblog::unseal(sealed, otherKey));
  EXPECT_FALSE(microblog::sealingKey("short"));
}

TEST(MicroBlogPacketsTest, RequestsCarryTheOpenAndSealedAttributes) {
  const microblog::Client client{"5A3C9E17B2D40F68", "YBSEDSZA_JS/054266", "device-1"};
  // Read back with the serialisation alone: the frame, the typed attributes, the sealed set.
  const auto read = [](const platform::Data& body) {
    kib::UniPacket packet;
    packet.decode(reinterpret_cast<const char*>(body.data()), body.size());
    return packet;
  };
  {
    const auto body = microblog::loginRequest(client, 10001, "5ebe2294ecd0e0f08eab7690d2a6ee69", kKey);
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ((uint32_t(body[0]) << 24 | uint32_t(body[1]) << 16 | uint32_t(body[2]) << 8 | body[3]), body.size());
    const auto packet = read(body);
    EXPECT_EQ(packet.version, 2);
    EXPECT_EQ(packet.requestId, 1);
    EXPECT_EQ(packet.servantName, "MicroBlogServer");
    EXPECT_EQ(packet.funcName, "login");
    const auto& typed = packet.typedAttributes();
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"version", "int32"}, {"licence", "list<char>"}, {"V-OP", "string"}, {"ct", "char"}, {"imei", "string"},
             {"vantor", "list<char>"}}) {
      ASSERT_TRUE(typed.contains(name)) << name;
      EXPECT_TRUE(typed.at(name).contains(type)) << name << " as " << type;
    }
    int version = 0;
    packet.get("version", version);
    EXPECT_EQ(version, 999);
    std::vector<char> licence;
    packet.get("licence", licence);
    EXPECT_EQ(std::string(licence.begin(), licence.end()), std::string("5A3C9E17B2D40F68") + '\0');
    std::vector<char> vantor;
    packet.get("vantor", vantor);
    const auto plain = microblog::unseal(platform::Data(vantor.begin(), vantor.end()), kKey);
    ASSERT_TRUE(plain);
    kib::UniAttribute inner;
    inner.decode(reinterpret_cast<const char*>(plain->data()), plain->size());
    long long uin = 0;
    inner.get("uin", uin);
    EXPECT_EQ(uin, 10001);
    std::string pwd;
    inner.get("pwd", pwd);
    EXPECT_EQ(pwd, "5ebe2294ecd0e0f08eab7690d2a6ee69");
  }
  {
    // A post without a picture sends an empty picture, and no device attributes.
    const auto packet = read(microblog::postRequest(client, "sid-1", "ksid-1", "看看这里", {}, kKey));
    EXPECT_EQ(packet.requestId, 3);
    EXPECT_EQ(packet.funcName, "postPicMsg");
    EXPECT_FALSE(packet.typedAttributes().contains("imei"));
    std::string sid;
    packet.get("sid", sid);
    EXPECT_EQ(sid, "sid-1");
    const auto decoded = microblog::decodePacket(microblog::postRequest(client, "sid-1", "ksid-1", "看看这里", {}, kKey), kKey, true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(microblog::readString(decoded->sealed, "content"), "看看这里");
    EXPECT_EQ(microblog::readBytes(decoded->sealed, "picData"), platform::Data());
    char postType = 9;
    decoded->sealed.get("postType", postType);
    EXPECT_EQ(postType, 0);
  }
}

TEST(MicroBlogPacketsTest, MalformedRepliesReadAsNothing) {
  microblog::Packet packet;
  packet.requestId = 1;
  packet.funcName = "login";
  packet.open.put("iRet", 0);
  packet.sealed.put("ret", 0);
  const auto good = microblog::encodePacket(packet, kKey);
  ASSERT_TRUE(microblog::readReply(good, kKey));
  const platform::Data cases[] = {
      {},
      platform::Data(good.begin(), good.begin() + 3),
      platform::Data(good.begin(), good.begin() + good.size() / 2),
      platform::Data(20, 0xFF),
  };
  for (const auto& bytes : cases) EXPECT_FALSE(microblog::readReply(bytes, kKey)) << bytes.size();
  // A reply whose sealed part was sealed with another key.
  EXPECT_FALSE(microblog::readReply(good, *microblog::sealingKey("0123456789abcdef")));
}

}  // namespace
