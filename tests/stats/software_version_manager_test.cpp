// The update manager: first launches of a version, the update information in its forms, the
// badge chain, the seven-day alert rule, and update information that is refused.
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

// Drives a SoftwareVersionManager with update information, stored files, clock steps and finished
// connection items, and compares its state with the side effects it causes. Notifications and
// badge callbacks go into one shared events list, so a single comparison checks both what happened
// and in which order. A manager built by make() over the same path acts as a new launch, because
// the user defaults and the file outlive the previous manager within a test. Tests clear events
// just before the step they measure. The environment is declared first because path is built from
// its folder.
class SoftwareVersion : public ::testing::Test {
 public:
  stats_test::StatsEnvironment environment;
  std::string path = (environment.folder() / "softupdate.dat").string();
  std::vector<std::string> events;  // notifications and badge calls, in order
  // Both tokens are declared after events, so they are destroyed before the vector that their
  // callbacks write to.
  platform::ObserverToken updated = platform::NotificationCenter::defaultCenter().addObserver(
      GVSoftwareVersionStateDidUpdateNotification, [this](const platform::Notification&) { events.push_back("updated"); });
  platform::ObserverToken failed = platform::NotificationCenter::defaultCenter().addObserver(
      GVSoftwareVersionStateDidFailUpdateNotification, [this](const platform::Notification&) { events.push_back("failed"); });

  // The badge callbacks are attached after create(), so a badge call made during creation would
  // not be recorded. The callbacks capture the fixture, so a manager from here must not be used
  // after the test ends.
  std::shared_ptr<SoftwareVersionManager> make() {
    auto manager = SoftwareVersionManager::create(path);
    manager->badges().showChain = [this](std::string_view chain) { events.push_back("show " + std::string(chain)); };
    manager->badges().turnOnChain = [this](std::string_view chain) { events.push_back("turn on " + std::string(chain)); };
    manager->badges().hideChain = [this](std::string_view chain) { events.push_back("hide " + std::string(chain)); };
    return manager;
  }
  // The source literals are turned into the GB18030 bytes that setConfigData is given in these
  // tests. ASCII text has the same bytes in both encodings, which is why the reply test further
  // down can pass its JSON without converting it.
  static std::vector<uint8_t> gb18030(std::string_view text) {
    return platform::encodeText(text, platform::TextEncoding::GB18030).value();
  }
};

TEST_F(SoftwareVersion, FirstLaunchOfAnInstalledVersion) {
  auto& defaults = platform::UserDefaults::standard();
  auto fresh = make();
  EXPECT_TRUE(fresh->isCurrentVersionFirstLaunching());
  EXPECT_EQ(defaults.integerForKey(kSoftWareVersion), 10);
  EXPECT_EQ(defaults.stringForKey(kSoftwareVersionOfLastUse), "4.3.1");
  // The date itself does not matter here, only whether it is still present after the next two
  // launches.
  defaults.setObject(kLastDateOfAlertUpgrade, platform::Value(platform::Date(100)));
  EXPECT_FALSE(make()->isCurrentVersionFirstLaunching());
  EXPECT_TRUE(defaults.dateForKey(kLastDateOfAlertUpgrade)) << "the same version keeps the alert date";
  // With 4.2 as the last used version, the next manager counts as a first launch again. That
  // launch must drop both the alert date and the alerted version, so an alert for an earlier
  // version does not hold back one now.
  defaults.setObject(kSoftwareVersionOfLastUse, platform::Value("4.2"));
  defaults.setObject(kSoftwareVersionOfLastAlert, platform::Value("4.3"));
  EXPECT_TRUE(make()->isCurrentVersionFirstLaunching());
  EXPECT_FALSE(defaults.dateForKey(kLastDateOfAlertUpgrade));
  EXPECT_FALSE(defaults.stringForKey(kSoftwareVersionOfLastAlert));
}

TEST_F(SoftwareVersion, UpdateInformationInItsForms) {
  const std::string newer =
      "{\"upgrade\":1,\"version\":\"4.4\",\"name\":\"地图 4.4\",\"introduction\":\"更快\",\"feature\":[\"一\",\"二\"],"
      "\"abt_feature\":\"新功能\"}";
  struct Case {
    const char* what;
    std::string text;
    int state;
    std::vector<std::string> events;
  };
  // The upgrade value 1 gives state 1 and 0 gives state 2. An object without the key is still
  // accepted: the state is 0, the badge is hidden and "updated" is posted. Text that yields no
  // object posts "failed" and makes no badge call at all.
  const Case cases[] = {
      {"a newer version", newer, 1, {"turn on GVBadgeChainUpgrading", "updated"}},
      {"the key written without quotes", "{upgrade:1,\"version\":\"4.4\"}", 1, {"turn on GVBadgeChainUpgrading", "updated"}},
      {"current", "{\"upgrade\":0}", 2, {"hide GVBadgeChainUpgrading", "updated"}},
      {"no upgrade key", "{\"version\":\"4.4\"}", 0, {"hide GVBadgeChainUpgrading", "updated"}},
      {"not an object", "[1,2]", 0, {"failed"}},
      {"not JSON", "upgrade", 0, {"failed"}},
  };
  for (const Case& c : cases) {
    // Each case starts without a stored file or a remembered alert version. The first two cases
    // both announce 4.4 and both expect "turn on", while a repeated version gives "show", as
    // checked after the loop.
    std::filesystem::remove(path);
    platform::UserDefaults::standard().removeObject(kSoftwareVersionOfLastAlert);
    auto manager = make();
    // Cleared after make(), so only what setConfigData causes is compared.
    events.clear();
    manager->setConfigData(gb18030(c.text), 11);
    EXPECT_EQ(manager->state(), c.state) << c.what;
    EXPECT_EQ(events, c.events) << c.what;
  }
  auto manager = make();
  manager->setConfigData(gb18030(newer), 11);
  EXPECT_EQ(manager->nextVersionProductName(), "地图 4.4");
  EXPECT_EQ(manager->nextVersionFeatures(), (std::vector<std::string>{"一", "二"}));
  EXPECT_EQ(manager->nextVersionFeatureHeadline(), "新功能");
  events.clear();
  // Delivering the same version to the same manager again changes the badge call from "turn on" to
  // "show", but the update notification is still posted.
  manager->setConfigData(gb18030(newer), 11);
  EXPECT_EQ(events, (std::vector<std::string>{"show GVBadgeChainUpgrading", "updated"})) << "the same version again";
  // Kept across launches.
  manager->saveSoftUpdateData();
  // This manager never receives setConfigData, so its values can only come from what was saved
  // under path.
  auto again = make();
  EXPECT_EQ(again->state(), 1);
  EXPECT_EQ(again->nextVersion(), "4.4");
  EXPECT_EQ(again->nextVersionIntroduction(), "更快");
  EXPECT_EQ(again->nextVersionFeatures().size(), 2u);
}

TEST_F(SoftwareVersion, RefusedUpdateInformationKeepsTheState) {
  auto manager = make();
  manager->setConfigData(gb18030("{\"upgrade\":1,\"version\":\"4.4\"}"), 11);
  manager->saveSoftUpdateData();
  // The saved file is the baseline: a refused input must change neither the values in memory nor
  // what a later save writes.
  const std::string stored = stats_test::readText(path);
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> data;
    int32_t version;
  };
  // In GB18030, 0x81 opens a multi-byte character and 0x20 cannot continue it; 0xFE is also a lead
  // byte, here with nothing after it. The last case is valid JSON, but a string instead of an
  // object.
  const Case cases[] = {
      {"GB18030 with bad bytes", std::vector<uint8_t>{'{', 0x81, 0x20, '}'}, 11},
      {"a lone lead byte at the end", std::vector<uint8_t>{'{', '}', 0xFE}, 11},
      {"no data with a version", std::nullopt, 12},
      {"text that is not an object", gb18030("\"upgrade\""), 11},
  };
  for (const Case& c : cases) {
    events.clear();
    // Missing data is passed on as std::nullopt and not as an empty view, since the version number
    // decides what missing data means.
    if (c.data) {
      manager->setConfigData(platform::ByteView(*c.data), c.version);
    } else {
      manager->setConfigData(std::nullopt, c.version);
    }
    EXPECT_EQ(events, std::vector<std::string>{"failed"}) << c.what;
    EXPECT_EQ(manager->state(), 1) << c.what;
    EXPECT_EQ(manager->nextVersion(), "4.4") << c.what;
    manager->saveSoftUpdateData();
    EXPECT_EQ(stats_test::readText(path), stored) << c.what;
  }
  events.clear();
  // The state moves from 1 to 2 without a notification or a badge call, unlike the same missing
  // data with version 12 above, which failed and kept state 1.
  manager->setConfigData(std::nullopt, 0);
  EXPECT_EQ(manager->state(), 2) << "no data and version 0: current, quietly";
  EXPECT_TRUE(events.empty());
}

TEST_F(SoftwareVersion, ADamagedFileReadsAsEmpty) {
  // The text begins like a binary property list, but what follows is not one, so the failure lies
  // in reading the content and not in a missing file.
  stats_test::writeText(path, "bplist00 damaged");
  auto manager = make();
  EXPECT_EQ(manager->state(), 0);
  EXPECT_EQ(manager->softUpdateDataSet().size(), 0u);
  manager->saveSoftUpdateData();
  EXPECT_EQ(stats_test::readText(path), "bplist00 damaged") << "an empty set is not written";
}

TEST_F(SoftwareVersion, TheUpgradeAlertAtMostOnceInSevenDays) {
  auto manager = make();
  EXPECT_FALSE(manager->allowToAlertUpgrade()) << "nothing known";
  manager->setConfigData(gb18030("{\"upgrade\":1,\"version\":\"4.4\"}"), 11);
  // A positive answer uses up the alert: it records the current time, so the next call at the same
  // clock reading returns false.
  EXPECT_TRUE(manager->allowToAlertUpgrade());
  EXPECT_FALSE(manager->allowToAlertUpgrade());
  // 604800 is 7 × 86400 seconds. The refusal at exactly that distance leaves the recorded date
  // alone, because one more second, 604801 in all, is enough for the next alert.
  environment.clock().advance(604800);
  EXPECT_FALSE(manager->allowToAlertUpgrade()) << "exactly seven days is not more";
  environment.clock().advance(1);
  EXPECT_TRUE(manager->allowToAlertUpgrade());
  // 700000 seconds is past the limit, so an alert would be due; the check below takes that turn,
  // and the following question is answered with false.
  environment.clock().advance(700000);
  manager->checkTimeintervalToAlertUpdate();  // moves the date on without an alert
  EXPECT_FALSE(manager->allowToAlertUpgrade());
  manager->setConfigData(gb18030("{\"upgrade\":0}"), 11);
  // The interval has passed again, so the refusal comes from the state alone.
  environment.clock().advance(700000);
  EXPECT_FALSE(manager->allowToAlertUpgrade()) << "current: no alert";
}

// The reply of the manager's own request (229) after the channel's reading: data, no data with a
// version, "current", a raw reply, nothing.
TEST_F(SoftwareVersion, TheUpdateRequestsReply) {
  // Builds a packet from the entries, or returns the given bytes untouched when there are any, for
  // a reply that is no packet.
  const auto reply = [](std::vector<userop::ConfData> entries, std::string bytes = {}) {
    if (!bytes.empty()) return std::vector<char>(bytes.begin(), bytes.end());
    userop::ConfCheckResponse response;
    response.vData = std::move(entries);
    std::vector<char> body;
    rul::structToBytes(response, body, rul::VsxErrorPolicy::Raise);
    return userop::encodeReplyPacket(8, "CMD_ConfCheck", 0, body);
  };
  const auto softVer = [](int version, std::string data) {
    userop::ConfData entry;
    entry.strName = "soft_ver";
    entry.iUpdate = 1;
    entry.iVersion = version;
    entry.vData.assign(data.begin(), data.end());
    return entry;
  };
  const auto other = [] {
    userop::ConfData entry;
    entry.strName = "unknown";
    return entry;
  }();
  struct Case {
    const char* what;
    std::vector<char> reply;
    int state;
    std::vector<std::string> events;
  };
  // With empty data the version decides: 0 means current and posts nothing, 12 counts as a
  // failure. Without a matching entry the raw packet stays as the data, and reading that as update
  // information fails. An undecodable packet leaves neither data nor a failure notice.
  const Case cases[] = {
      {"update information", reply({softVer(11, "{\"upgrade\":1,\"version\":\"4.4\"}")}), 1,
       {"turn on GVBadgeChainUpgrading", "updated"}},
      {"no data and version 0: current, quietly", reply({softVer(0, "")}), 2, {}},
      {"no data with a version: no update information", reply({softVer(12, "")}), 0, {"failed"}},
      {"no matching entry: the raw reply is no update information", reply({other}), 0, {"failed"}},
      {"an undecodable reply says nothing", reply({}, "not a packet"), 0, {}},
  };
  auto channel = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    auto manager = make();
    // The channel has to be attached before the reply arrives, since the manager's reply is
    // unwrapped through it. One channel serves all cases, while each case gets a new version
    // manager.
    manager->setUserOpDataManager(channel);
    events.clear();
    manager->connectionItemDidFinish(stats_test::finishedItem(kSoftwareVersionCommand, c.reply));
    EXPECT_EQ(manager->state(), c.state) << c.what;
    EXPECT_EQ(events, c.events) << c.what;
  }
}

}  // namespace
