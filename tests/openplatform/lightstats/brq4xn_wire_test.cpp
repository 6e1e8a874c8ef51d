// The upload's wire form (RC4, the gzip threshold, the length prefix), the events' JSON, the user
// type rules and the configuration records.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "openplatform/lightstats/brq4xn_event.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/openplatform/lightstats/lightstats_test_support.hpp"
#include "tests/support/required_tool.hpp"

namespace {

using statstest::LightStatsTest;

// Writes two uppercase digits per byte; the buffer's third char holds the terminating NUL that
// snprintf adds.
std::string hex(const platform::Data& bytes) {
  std::string out;
  char buffer[3];
  for (uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
  }
  return out;
}

TEST_F(LightStatsTest, Rc4MatchesTheStandardVectorAndUndoesItself) {
  // The expected bytes hold for this key alone, so the override must be in place before the first
  // cipher call. TearDown clears it again.
  platform::Settings::shared().setOverrideForTesting(BRQ4XNHelper::kCipherKeySetting, "Key");
  platform::Data bytes = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  BRQ4XNHelper::ChiperRC4(bytes);
  EXPECT_EQ(hex(bytes), "BBF316E8D940AF0AD3");
  // RC4 XORs the data with a key stream, so the same call deciphers, provided that each call
  // starts the stream afresh from the key.
  BRQ4XNHelper::ChiperRC4(bytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Plaintext");
}

TEST_F(LightStatsTest, BodiesFrom256BytesOnAreLengthPrefixedGzip) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("gzip"), "gzip");
  struct Case {
    size_t arrayBytes;
    const char* encoding;
  };
  // The two sizes sit on either side of the threshold: 255 bytes of JSON array go out only
  // enciphered, 256 are compressed first.
  for (const Case& c : {Case{255, "rc4"}, Case{256, "rc4,gzip"}}) {
    SCOPED_TRACE(c.arrayBytes);
    // "[" + text + "]" of exactly the wanted length.
    const std::string text = "\"" + std::string(c.arrayBytes - 4, 'a') + "\"";
    // The four bytes taken off are the two quotes and the two brackets. For 255 that leaves 251
    // letters, and 251 + 2 + 2 = 255. The brackets are added by buildBody, so the threshold counts
    // the whole array and not the event text.
    auto built = BRQ4XNDispatcher::buildBody({text});
    ASSERT_TRUE(built);
    EXPECT_EQ(built->second, c.encoding);
    platform::Data body = built->first;
    // The cipher is the outermost layer and covers the length prefix too, so it comes off before
    // anything else is read.
    BRQ4XNHelper::ChiperRC4(body);
    const std::string array = "[" + text + "]";
    if (c.arrayBytes < 256) {
      EXPECT_EQ(std::string(body.begin(), body.end()), array);
      continue;
    }
    // Guards the indexing and the subspan below; a shorter body ends the test here.
    ASSERT_GT(body.size(), 4u);
    // The prefix is big-endian and gives the length before compression: 256 arrives as 00 00 01
    // 00.
    EXPECT_EQ((uint32_t(body[0]) << 24) | (uint32_t(body[1]) << 16) | (uint32_t(body[2]) << 8) | body[3], 256u);
    // The rest is what the gzip tool reads.
    const auto gz = root_ / "body.gz";
    // SetUp removed this folder, so it has to exist before the file can be written into it.
    std::filesystem::create_directories(root_);
    ASSERT_TRUE(platform::writeFileAtomically(gz, platform::ByteView(body).subspan(4)).ok());
    FILE* pipe = popen(("gzip -dc '" + gz.string() + "'").c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // The exit status matters as well as the text, since gzip reports a damaged stream or a wrong
    // checksum through it.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, array);
  }
  platform::Data out;
  // Empty input is refused with -1 instead of giving an empty gzip stream.
  EXPECT_EQ(BRQ4XNHelper::GZip(platform::ByteView(), out), -1);
}

TEST_F(LightStatsTest, EventsLeaveOutWhatTheyDoNotHave) {
  BRQ4XNEventContext context{"AA:BB:CC:DD:EE:FF", "device-1", "", "vendor-1", ""};
  BRQ4XNCustomEvent custom;
  custom.ts = 100;
  custom.sid = 7;
  custom.eventID = "open";
  // Comparing the whole text pins the order of the keys as well as the absence of ky, ar, kv and
  // du, which have no value yet.
  EXPECT_EQ(custom.toJsonString(context),
            "{\"ts\":100,\"si\":7,\"mc\":\"AA:BB:CC:DD:EE:FF\",\"ui\":\"device-1\",\"ifv\":\"vendor-1\",\"et\":1000,"
            "\"ei\":\"open\"}");
  custom.args = platform::Value::array({"a", "b"});
  custom.kvs = platform::Value::dictionary({{"k", "v"}});
  custom.duration = 3;
  context.appkey = "Ixn1101";
  // Once the optional parts are filled, the text is parsed, so these checks do not depend on where
  // the new keys stand.
  auto parsed = platform::parseJSON(custom.toJsonString(context)).value();
  EXPECT_EQ(parsed["ky"].asString(), "Ixn1101");
  EXPECT_EQ(parsed["ar"].size(), 2u);
  EXPECT_EQ(parsed["kv"]["k"].asString(), "v");
  EXPECT_EQ(parsed["du"].asInt(), 3);

  BRQ4XNAdditionEvent account;
  account.ts = 100;
  // An account event without an account has no kx key at all, not an empty one.
  EXPECT_FALSE(platform::parseJSON(account.toJsonString(context)).value().contains("kx"));
  account.kx = "10001";
  EXPECT_EQ(platform::parseJSON(account.toJsonString(context)).value()["kx"].asString(), "10001");

  BRQ4XNSessionEnv session;
  session.env = statstest::testFacts();
  session.channel = "KXConnect";
  session.network = "WIFI";
  session.userType = 2;
  session.cfg = platform::Value::dictionary({{"1", platform::Value::dictionary()}, {"2", platform::Value::dictionary()}});
  parsed = platform::parseJSON(session.toJsonString(context)).value();
  EXPECT_EQ(parsed["et"].asInt(), 2);
  EXPECT_EQ(parsed["ev"]["ch"].asString(), "KXConnect");
  EXPECT_EQ(parsed["ev"]["cn"].asString(), "WIFI");
  EXPECT_EQ(parsed["ev"]["os"].asInt(), 2);
  // testFacts() does not set this value; it is the same version that the hibernation cases below
  // are measured against.
  EXPECT_EQ(parsed["ev"]["sv"].asString(), "0.5.5");
  EXPECT_FALSE(parsed["ev"].contains("op"));
  EXPECT_EQ(parsed["ut"].asInt(), 2);
  EXPECT_FALSE(parsed.contains("jb"));
  EXPECT_TRUE(parsed["cfg"].isDictionary());
}

// Needs no fixture: the rule is worked out from the row, the version and the time passed in. A
// later day or a new version alone gives type 2, both together give 3.
TEST(BRQ4XNUserTypeTest, LaterDaysAndNewVersionsMakeAReturningUser) {
  // Days are told apart in local time, so the zone is fixed, and tzset makes the C library take it
  // up before the first conversion.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  // 2023-03-01 10:00 local time.
  const uint64_t day = 1677636000;
  struct Case {
    const char* name;
    int64_t type;
    const char* version;
    uint64_t tagTime;
    uint64_t now;
    int64_t expected;
    bool changed;
  };
  // The next-year case turns on the day of the year: 365 days after 1 March 2023 is 29 February
  // 2024, and both are the 60th day of their year, so the row stays as it was.
  const Case cases[] = {
      {"same day", 0, "2.0", day, day + 3600, 0, false},
      {"next day", 0, "2.0", day, day + 86400, 2, true},
      {"new version the same day", 0, "1.0", day, day + 60, 2, true},
      {"next day and a new version", 0, "1.0", day, day + 86400, 3, true},
      // A later day marks the row again (its tag time moves on), the type staying 3.
      {"three stays three", 3, "2.0", day, day + 2 * 86400, 3, true},
      {"same day of the year, next year", 0, "2.0", day, day + 365 * 86400, 0, false},
      {"a tag time in the future", 0, "2.0", day + 86400, day, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool changed = false;
    const BRQ4XNUser user = BRQ4XNHelper::updatedUser({"u", c.type, c.version, c.tagTime}, "2.0", c.now, &changed);
    EXPECT_EQ(user.userType, c.expected);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(user.appVer, "2.0");
    // The tag time moves to now only when the row is marked as changed. Otherwise the old one
    // stays, even one that lies in the future.
    EXPECT_EQ(user.tagTime, c.changed ? c.now : c.tagTime);
  }
}

TEST_F(LightStatsTest, ServerConfigurationAppliesOnlyWhenNewerAndHibernationSwitchesOff) {
  // The holder is given the store at initialisation, so the store has to be opened first.
  openStore();
  BRQ4XNDataConfigHolder::initSingleton(store_, {});
  auto holder = BRQ4XNDataConfigHolder::getInstance();
  ASSERT_TRUE(holder);
  auto answer = [](const std::string& cfg) { return platform::parseJSON("{\"cfg\":" + cfg + "}").value(); };
  // Record 1 feeds the kit's own settings, here rs into reportStrategy, while record 2 holds the
  // properties that getAppProperty looks up.
  holder->updateOnlineConfig(answer("{\"1\":{\"c\":{\"rs\":2},\"v\":2,\"m\":\"a\"},\"2\":{\"c\":{\"k\":\"v\"},\"v\":1,\"m\":\"b\"}}"));
  EXPECT_EQ(BRQ4XNConfig::getInstance().reportStrategy, 2);
  EXPECT_EQ(holder->getAppProperty("k").asString(), "v");
  // Not newer: kept.
  holder->updateOnlineConfig(answer("{\"1\":{\"c\":{\"rs\":6},\"v\":2,\"m\":\"a\"}}"));
  EXPECT_EQ(BRQ4XNConfig::getInstance().reportStrategy, 2);
  // Missing parts do not decode.
  holder->updateOnlineConfig(answer("{\"1\":{\"c\":{\"rs\":6},\"v\":3}}"));
  // Version 3 would be newer than the 2 in force, so it is the absent m that keeps this record
  // out.
  EXPECT_EQ(BRQ4XNConfig::getInstance().reportStrategy, 2);
  // Saving runs on the store's queue; counting earlier could miss rows not yet written.
  store_->waitUntilIdle();
  int stored = 0;
  store_->loadConfig([&](const BRQ4XNDataConfig&) { ++stored; });
  // One row for each record id; the two refused answers added none.
  EXPECT_EQ(stored, 2);
  platform::Value session = platform::Value::dictionary();
  holder->encode(session);
  // A session reports only the version held for each record, not its contents.
  EXPECT_EQ(platform::writeJSON(session["cfg"]).value(), "{\"1\":{\"v\":2},\"2\":{\"v\":1}}");

  struct Case {
    const char* hibernate;
    bool enabled;
  };
  // The switch-off applies when the named version is the kit's 0.5.5 or later. Versions compare
  // part by part as numbers: 0.10 is later because 10 > 5, although as text it would sort before
  // 0.5.5.
  for (const Case& c : {Case{"0.5.4", true}, Case{"0.5.5", false}, Case{"1.0", false}, Case{"0.10", false}}) {
    SCOPED_TRACE(c.hibernate);
    // A round that hibernates leaves the flag off, so each round starts by switching it on.
    BRQ4XNConfig::getInstance().statEnable = true;
    // The same 9 is passed in every round and still takes effect, so setConfig does not apply the
    // newer-only rule of updateOnlineConfig.
    holder->setConfig(BRQ4XNDataConfig{1, 9, "m", std::string("{\"__HIBERNATE__\":\"") + c.hibernate + "\"}"});
    EXPECT_EQ(BRQ4XNConfig::getInstance().statEnable, c.enabled);
  }
}

}  // namespace
