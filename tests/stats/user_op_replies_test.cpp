// The replies of the statistics server: the upload's (counting switch, new period, splash list),
// the configuration check's hand-over and the wrapped reading, and every reply refused whole.
#include <gtest/gtest.h>

#include "core/nsdata_gzip.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "stats/adv_splash_manager.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

using platform::Value;

// Feeds encoded server replies to UserOpDataManager and checks what they change in counting, the
// upload period, the splash list, the settings and the software version. The helpers work in
// layers: recordBytes serialises a record, and uploadReply and confReply wrap such bytes in a
// packet for one command. Fixture tests hand the packets over as finished items, where the item's
// command selects the handling, or call parseConfigData for the wrapped reading. Splash and
// version answers travel on to the managers attached in SetUp. The last test skips the managers
// and runs the decoders on stored replies.
std::vector<char> recordBytes(const auto& record) {
  std::vector<char> bytes;
  rul::structToBytes(record, bytes, rul::VsxErrorPolicy::Raise);
  return bytes;
}

// The times are whole hours written as year, month, day and hour in one number: 2013121308 is 13
// December 2013, the hour from 08:00.
userop::AdvSplashInfo splash(const char* url, long long start, long long end) {
  userop::AdvSplashInfo info;
  info.strPicUrl = url;
  info.lStartHour = start;
  info.lEndHour = end;
  return info;
}

// Protocol 9 is the one accepted for an upload reply; the refusal test passes 8 to get the same
// body turned away.
std::vector<char> uploadReply(const userop::UserActionResponse& response, int protocol = 9) {
  return userop::encodeReplyPacket(protocol, "CMD_USER_ACTION", 0, recordBytes(response));
}

// The result here belongs to the whole reply, while each entry carries its own iResult. A non-zero
// value in either place rejects at a different level: the complete reply, or just that entry.
// Protocol 8 is the accepted one, unlike the upload's 9.
std::vector<char> confReply(const std::vector<userop::ConfData>& entries, int result = 0, int protocol = 8) {
  userop::ConfCheckResponse response;
  response.iResult = result;
  response.vData = entries;
  return userop::encodeReplyPacket(protocol, "CMD_ConfCheck", 0, recordBytes(response));
}

// The compressed flag is set together with deflated bytes, so an entry from here is consistent.
// The case with data that do not inflate sets the flag afterwards over plain bytes.
userop::ConfData entry(const char* name, int result, int update, int version, std::string data = {}, bool compress = false) {
  userop::ConfData conf;
  conf.strName = name;
  conf.iResult = result;
  conf.iUpdate = update;
  conf.iVersion = version;
  if (compress) {
    const auto packed = deflateValue(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    conf.vData.assign(packed->begin(), packed->end());
    conf.iCompressed = 1;
  } else {
    conf.vData.assign(data.begin(), data.end());
  }
  return conf;
}

class UserOpReplies : public ::testing::Test {
 public:
  // Declared first and so destroyed last: the fixture lets go of its managers while the sandbox,
  // the clock and the time zone are still in place.
  stats_test::StatsEnvironment environment;
  std::shared_ptr<UserOpDataManager> manager;
  std::shared_ptr<AdvSplashManager> splashes;
  std::shared_ptr<SoftwareVersionManager> versions;

  void SetUp() override {
    manager = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
    std::filesystem::create_directories(environment.folder() / "splash");
    splashes = AdvSplashManager::create((environment.folder() / "splash").string());
    versions = SoftwareVersionManager::create((environment.folder() / "softupdate.dat").string());
    // Both managers must be attached before a reply is handled, as the upload's splash list and
    // the soft_ver answer are passed on to them.
    manager->setSplashManager(splashes);
    manager->setSoftwareVersionManager(versions);
    // This is midnight on 3 December 2013 in Shanghai, ten days before the environment's clock, so
    // a period that starts anew is clearly visible as a changed value.
    manager->setAppLT(platform::Date(1386000000));
  }
  // Keeps the order of the list, so the tests also see where new records are added.
  std::vector<std::string> splashUrls() const {
    std::vector<std::string> urls;
    for (const auto& record : splashes->mPicArray()) urls.push_back(record->picUrl);
    return urls;
  }
};

TEST_F(UserOpReplies, AnAcceptedUploadSwitchesCountingAndMergesTheSplashList) {
  // Only the URL is set. The reply below lists the same URL with real times, so a merge that
  // replaced the record would show up in its end time.
  auto known = std::make_shared<AdvSplashData>();
  known->picUrl = "http://127.0.0.1:1/known.png";
  splashes->mPicArray().push_back(known);
  userop::UserActionResponse response;
  response.iCanWrite = 1;
  response.iHasSplash = 1;
  response.uAdvSplashVersion = 7;
  // The clock stands at 08:30 on 13 December. An end hour of 08 is still running and is kept,
  // while 07 is over and is dropped. A start later the same day is no reason to drop a record.
  response.vSplash = {splash("http://127.0.0.1:1/now.png", 2013121300, 2013121308),      // its last hour runs
                      splash("http://127.0.0.1:1/ended.png", 2013121300, 2013121307),    // ended an hour ago
                      splash("http://127.0.0.1:1/known.png", 2014010100, 2014010200),    // already listed
                      splash("http://127.0.0.1:1/later.png", 2013121310, 2013121312)};
  manager->upload();
  manager->connectionItemDidFinish(stats_test::finishedItem(kUserActionUploadCommand, uploadReply(response)));
  EXPECT_TRUE(manager->isCanWriteUA());
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kKeyUserActionStatUpLoad));
  // The upload set the count of resends to 2; acceptance sets it to -1, which differs from the 0
  // left when the resends are used up.
  EXPECT_EQ(manager->uLogRetryTime(), -1);
  EXPECT_EQ(manager->appLT()->secondsSince1970, environment.clock().wallTime());
  EXPECT_EQ((*manager->uploadDataSet())["I_APP_ST"], Value("20131213")) << "counting starts with the new period";
  // The known record stays in front, and the new ones follow in the reply's order without the
  // ended one.
  EXPECT_EQ(splashUrls(), (std::vector<std::string>{"http://127.0.0.1:1/known.png", "http://127.0.0.1:1/now.png",
                                                    "http://127.0.0.1:1/later.png"}));
  EXPECT_EQ(splashes->mPicArray()[0]->endTime, 0) << "a known URL keeps its old times";
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kKeyAdvSplashVersion), 7);

  // Without a splash list the list and its version stay; counting off switches it off.
  response.iCanWrite = 0;
  // The reply still carries a version and a running splash, so the unchanged list and the stored
  // version 7 show that iHasSplash alone decides whether they are read.
  response.iHasSplash = 0;
  response.uAdvSplashVersion = 9;
  response.vSplash = {splash("http://127.0.0.1:1/other.png", 2013121300, 2014121308)};
  manager->connectionItemDidFinish(stats_test::finishedItem(kUserActionUploadCommand, uploadReply(response)));
  EXPECT_FALSE(manager->isCanWriteUA());
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kKeyUserActionStatUpLoad));
  EXPECT_EQ(splashUrls().size(), 3u);
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kKeyAdvSplashVersion), 7);
}

TEST_F(UserOpReplies, RefusedUploadRepliesChangeNothing) {
  userop::UserActionResponse good;
  good.iCanWrite = 1;
  good.iHasSplash = 1;
  good.uAdvSplashVersion = 4;
  good.vSplash = {splash("http://127.0.0.1:1/a.png", 2013121300, 2014010100)};
  const std::vector<char> whole = uploadReply(good);
  // The bad replies are derived from one that would switch counting, add a splash and store
  // version 4, so a reply accepted by mistake leaves traces in several places.
  userop::UserActionResponse refused = good;
  refused.iResult = 3;
  std::vector<char> garbled = whole;
  // Flips bits in the first byte and then in each third one, so the length stays right while the
  // contents are damaged throughout.
  for (size_t i = 0; i < garbled.size(); i += 3) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"short", std::vector<char>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
      {"garbled", garbled},
      {"another protocol", uploadReply(good, 8)},
      {"a refusal", uploadReply(refused)},
      {"an empty body", userop::encodeReplyPacket(9, "CMD_USER_ACTION", 0, {})},
      {"a body without its required fields", userop::encodeReplyPacket(9, "CMD_USER_ACTION", 0, {0x0C})},
  };
  // The setting is stored before the manager is created, so the new manager starts with counting
  // on and a refused reply that switched it off would be noticed.
  platform::UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
  manager = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
  manager->setSplashManager(splashes);
  // SetUp gave these values to the manager just replaced, so the new one needs its splash manager
  // and period start again.
  manager->setAppLT(platform::Date(1386000000));
  // Stands for statistics that have not been delivered: a refused reply must not throw them away.
  manager->accumulateCount("I_KEPT", 1);
  for (const Case& c : cases) {
    // Each round begins with a new upload, which puts the count back to 2. An accepted reply would
    // turn it into -1 and a failed connection into 1, so 2 afterwards means the reply was treated
    // as neither.
    manager->upload();
    manager->connectionItemDidFinish(stats_test::finishedItem(kUserActionUploadCommand, c.bytes));
    EXPECT_TRUE(manager->isCanWriteUA()) << c.what;
    EXPECT_EQ(manager->appLT()->secondsSince1970, 1386000000) << c.what;
    // The comparison covers the whole dictionary, so it also shows that no I_APP_ST entry of a new
    // period was added.
    EXPECT_EQ(*manager->uploadDataSet(), Value::dictionary({{"I_KEPT", 1}})) << c.what;
    EXPECT_EQ(manager->uLogRetryTime(), 2) << c.what << ": no resend, no new period";
    EXPECT_TRUE(splashes->mPicArray().empty()) << c.what;
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kKeyAdvSplashVersion), 0) << c.what;
  }
}

TEST_F(UserOpReplies, AFailedUploadIsSentTwiceMore) {
  manager->upload();
  const auto failed = stats_test::finishedItem(kUserActionUploadCommand, {});
  // The count goes from 2 to 1 to 0, and a third failure leaves it at 0. It must not fall to -1,
  // the value that marks an accepted upload.
  for (int expected : {1, 0, 0}) {
    manager->connectionItemDidFailWithError(failed, platform::Error{});
    EXPECT_EQ(manager->uLogRetryTime(), expected);
  }
  manager->upload();
  EXPECT_EQ(manager->uLogRetryTime(), 2) << "a new upload starts the count again";
  // All commands report failures through the same method, so the command of the item has to be
  // checked before the count is touched.
  manager->connectionItemDidFailWithError(stats_test::finishedItem(kConfigCheckCommand, {}), platform::Error{});
  EXPECT_EQ(manager->uLogRetryTime(), 2) << "other commands' failures are not the upload's";
}

TEST_F(UserOpReplies, TheConfigurationCheckHandsEachAnswerToItsOwner) {
  std::vector<std::string> handed;
  // The callbacks write to one list in call order, and the city callback also records data and
  // version, so inflated contents can be compared directly.
  manager->environment().streetViewQueryConfig = [&] { handed.push_back("street view"); };
  manager->environment().offlineCityConfig = [&](platform::ByteView data, int32_t version) {
    handed.push_back("city " + std::string(data.begin(), data.end()) + " " + std::to_string(version));
  };
  auto& defaults = platform::UserDefaults::standard();
  struct Case {
    const char* what;
    std::vector<userop::ConfData> entries;
    bool circumCanUpdate;
    std::vector<std::string> handed;
    int softwareState;
  };
  // The circum setting is true before each case. An entry that is not newer, or has a non-zero
  // result, turns it off; in the last case it stays true because no circum_category entry is
  // present. The deflated "cities" must arrive inflated, with version 8. An empty soft_ver entry
  // with version 0 makes the app current, whereas an invalid one leaves the state unknown.
  const Case cases[] = {
      {"everything newer",
       {entry("circum_category", 0, 1, 3), entry("street_view", 0, 1, 2), entry("city_data_ver", 0, 1, 8, "cities", true),
        entry("soft_ver", 0, 1, 11, "{\"upgrade\":1,\"version\":\"4.4\"}"), entry("tuangou_category", 0, 1, 5, "x")},
       true, {"street view", "city cities 8"}, SoftwareVersionManager::StateNewVersion},
      {"nothing newer: the app is current",
       {entry("circum_category", 0, 0, 0), entry("street_view", 0, 0, 0), entry("city_data_ver", 0, 0, 0),
        entry("soft_ver", 0, 0, 0)},
       false, {}, SoftwareVersionManager::StateCurrent},
      {"invalid answers are passed over",
       {entry("circum_category", 1, 1, 3), entry("street_view", 1, 1, 2), entry("city_data_ver", 1, 1, 8, "c"),
        entry("soft_ver", 1, 1, 11, "{\"upgrade\":1}")},
       false, {}, SoftwareVersionManager::StateUnknown},
      {"compressed data that do not inflate are not handed over",
       {[] { auto e = entry("city_data_ver", 0, 1, 8, "plain"); e.iCompressed = 1; return e; }()},
       true, {}, SoftwareVersionManager::StateUnknown},
  };
  for (const Case& c : cases) {
    // Set again for each case, since an earlier case may have turned it off and an unchanged value
    // must be told from a cleared one.
    defaults.setBool(KCircumCanUpdate, true);
    handed.clear();
    // A new version manager keeps one case's state out of the next. It has to replace the attached
    // one before the reply is handled.
    versions = SoftwareVersionManager::create((environment.folder() / "softupdate-case.dat").string());
    manager->setSoftwareVersionManager(versions);
    manager->connectionItemDidFinish(stats_test::finishedItem(kConfigCheckCommand, confReply(c.entries)));
    EXPECT_EQ(defaults.boolForKey(KCircumCanUpdate), c.circumCanUpdate) << c.what;
    EXPECT_EQ(handed, c.handed) << c.what;
    EXPECT_EQ(versions->state(), c.softwareState) << c.what;
  }
}

TEST_F(UserOpReplies, TheWrappedReadingLeavesDataRawReplyOrNothing) {
  const std::string json = "{\"updateData\":[]}";
  const auto raw = [](const std::vector<char>& bytes) { return platform::Data(bytes.begin(), bytes.end()); };
  // Here the reply as a whole is refused, although its entry would be valid by itself.
  const std::vector<char> refusedReply = confReply({entry("soft_ver", 0, 1, 11, "x")}, 1);
  const std::vector<char> otherProtocol = confReply({entry("soft_ver", 0, 1, 11, "x")}, 0, 9);
  // Neither entry counts: the first has an unknown name, and the second has a known name but a
  // non-zero result of its own.
  const std::vector<char> noMatch = confReply({entry("unknown", 0, 1, 11, "x"), entry("soft_ver", 2, 1, 11, "x")});
  struct Case {
    const char* what;
    std::vector<char> reply;
    platform::Data response;
    int32_t version;
  };
  // Version -1 marks a reply from which no entry was taken, and the response then tells the
  // reason: a decodable packet stays as raw bytes, an undecodable one is emptied. When several
  // entries match, later ones overwrite earlier ones, so street_view's "a" with version 4 gives
  // way to soft_ver's empty data with version 0.
  const Case cases[] = {
      {"an entry's data, inflated", confReply({entry("city_data_ver", 0, 1, 9, json, true)}), raw({json.begin(), json.end()}), 9},
      {"uncompressed data pass unchanged", confReply({entry("soft_ver", 0, 1, 11, "abc")}), raw({'a', 'b', 'c'}), 11},
      {"another configuration's entry still answers", confReply({entry("street_view", 0, 1, 4, "sv")}), raw({'s', 'v'}), 4},
      {"the last matching entry wins", confReply({entry("street_view", 0, 1, 4, "a"), entry("soft_ver", 0, 0, 0)}), {}, 0},
      {"a refusal leaves the raw reply", refusedReply, raw(refusedReply), -1},
      {"another protocol leaves the raw reply", otherProtocol, raw(otherProtocol), -1},
      {"no matching entry leaves the raw reply", noMatch, raw(noMatch), -1},
      {"an undecodable packet leaves nothing", {'x', 'y', 'z'}, {}, -1},
      {"an undecodable body leaves nothing", userop::encodeReplyPacket(8, "CMD_ConfCheck", 0, {'\x02'}), {}, -1},
  };
  for (const Case& c : cases) {
    // The item has the software version command in all cases, yet entries of other configurations
    // are taken as well: the reading goes by known names and not by the command.
    const auto item = stats_test::finishedItem(kSoftwareVersionCommand, c.reply);
    // The result is written back into the item itself, replacing its response and setting its
    // version, so the checks read the same item again.
    manager->parseConfigData(item.get());
    EXPECT_EQ(item->responseData(), c.response) << c.what;
    EXPECT_EQ(item->iVersion(), c.version) << c.what;
  }
  manager->parseConfigData(nullptr);  // no item: nothing happens
}

}  // namespace

namespace {

// Reads a stored reply byte for byte. A file that cannot be opened gives an empty vector and no
// error of its own.
std::vector<char> fixture(const char* name) {
  const std::string text = stats_test::readText(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/stats/" + name);
  return {text.begin(), text.end()};
}

// The seed replies are written by an encoder of their own (tools/stats_corpus), so the decoders
// are checked against bytes they did not make.
TEST(StatisticsReplyFixtures, RepliesOfAnIndependentEncoderDecode) {
  const auto upload = userop::acceptUserActionReply(fixture("user_action_reply_corpus/accepted"));
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->iCanWrite, 1);
  // An assertion and not an expectation, since the next check indexes the second element.
  ASSERT_EQ(upload->vSplash.size(), 2u);
  EXPECT_EQ(upload->vSplash[1].lEndHour, 2013122000);
  EXPECT_EQ(upload->uAdvSplashVersion, 7u);
  EXPECT_FALSE(userop::acceptUserActionReply(fixture("user_action_reply_corpus/refused")));
  EXPECT_FALSE(userop::acceptUserActionReply(fixture("user_action_reply_corpus/short")));
  const auto check = userop::decodeConfCheckReply(fixture("conf_check_reply_corpus/accepted"));
  ASSERT_EQ(check.outcome, userop::ConfCheckReply::Outcome::Accepted);
  ASSERT_EQ(check.response.vData.size(), 4u);
  EXPECT_EQ(check.response.vData[2].iCompressed, 1);
  // The configuration decoder tells a refusal from a packet it cannot read, because the wrapped
  // reading treats them differently. The upload decoder above returns no value for either, as both
  // leave everything unchanged.
  EXPECT_EQ(userop::decodeConfCheckReply(fixture("conf_check_reply_corpus/refused")).outcome,
            userop::ConfCheckReply::Outcome::Refused);
  EXPECT_EQ(userop::decodeConfCheckReply(fixture("conf_check_reply_corpus/garbled")).outcome,
            userop::ConfCheckReply::Outcome::Undecodable);
}

}  // namespace
