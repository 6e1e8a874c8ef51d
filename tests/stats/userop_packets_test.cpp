// The statistics and configuration packets byte for byte, built by hand from the wire format.
#include <gtest/gtest.h>

#include "core/gv_device.hpp"
#include "core/nsdata_gzip.hpp"
#include "deals/manager/gv_tuan_data_manager.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/ui/screen.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "tests/core/serialization/test_support.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

using namespace vsxtest;

// A head whose time is 1386000000 and every other field its default.
const std::vector<char> kHead = hex("02 52 9C AE 80 1A 0C 16 00 2C 0B 2C 36 00 46 00 56 00 66 00 76 00 86 00 96 00 A6 00");

// A string field: one length byte below 256.
std::vector<char> text(const char* head, std::string_view value) {
  // A longer value would not fit the single length byte, and the cast below would silently cut it.
  EXPECT_LT(value.size(), 256u);
  return concat({hex(head), {static_cast<char>(value.size())}, textBytes(value)});
}

// The length of a byte vector as the wire writes an int: zero, one byte or two.
std::vector<char> length(size_t n) {
  // 127 is the largest value of a signed byte, so 128 already takes two, high byte first: 300
  // becomes 01 01 2C. From 65536 on the upper bits would be lost here.
  if (n == 0) return hex("0C");
  if (n < 128) return {0x00, static_cast<char>(n)};
  return {0x01, static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
}

// Wraps a body in the envelope both kinds of packet share; they differ in the protocol bytes, the
// command, the user and the body. The 1C before the head is its size, 28 bytes, and has to change
// if kHead does.
std::vector<char> packet(const char* protocol, std::string_view command, std::string_view userId,
                         const std::vector<char>& body) {
  return concat({hex("0C"), hex(protocol), text("26", command), hex("3C 4C 56 00"), text("66", userId),
                 hex("7D 00 00 1C"), kHead, hex("8D 00"), length(body.size()), body, hex("99 0C")});
}

std::vector<char> asChars(const platform::Data& bytes) { return {bytes.begin(), bytes.end()}; }
// The item must already carry a post body, since the pointer is dereferenced unchecked.
std::vector<char> postedBody(const GVConnectionItem& item) { return asChars(*item.dataHttpPost()); }

class UserOpPackets : public ::testing::Test {
 protected:
  stats_test::StatsEnvironment environment;
  // Built after the environment, whose folder it needs, and before a test can turn the counting
  // switch on; a test that wants counting makes its own manager.
  std::shared_ptr<UserOpDataManager> manager = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
  void SetUp() override {
    // The fraction is dropped on the wire: 1386000000 is 52 9C AE 80, the time bytes in kHead.
    manager->setAppLT(platform::Date(1386000000.75));
    manager->environment().uin = [] { return uint64_t(0x100000000ull + 123456); };  // only the low 32 bits go
  }
};

TEST_F(UserOpPackets, UploadWithCountingOffCarriesTheUserLineOnly) {
  // 320 x 568 points at scale 2 are 640 x 1136 pixels, sent with the height first as "1136*640".
  platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
  platform::Screen::mainScreen().setScale(2);
  platform::UserDefaults::standard().setInteger(kKeyAdvSplashVersion, 3);
  manager->setChannelID("02000");
  manager->environment().currentCity = [] { return std::string("合肥市"); };
  manager->environment().findCityByName = [](const std::string&) -> std::optional<UserOpCityFacts> {
    return UserOpCityFacts{"0551", 127};
  };
  // The packet is made before uvlog is read: no uploadUV call comes first, so the user line
  // compared below has to come from building the packet.
  const std::vector<char> sent = asChars(manager->userActionPacket());
  const auto device = GVDevice::currentDevice();
  const std::string id = device->identifierForVendor();
  const std::string uv = "4.3.1|" + id + "|02000|" + id + "|||123456|iPhone|N";
  EXPECT_EQ(manager->uvlog(), uv);
  // A device without a model name is reported as "iphone" in lower case, unlike the "iPhone" in
  // the user line.
  const std::string model = device->model().empty() ? "iphone" : device->model();
  const std::vector<char> body = concat({hex("0C 1C"), text("26", "4.3.1"), hex("3D 00 0C"), hex("4A"),
                                         text("06", "0551"), text("16", "合肥市"), text("26", "127"), hex("0B"),
                                         text("56", model), text("66", "1136*640"), hex("70 03"), text("86", uv)});
  EXPECT_EQ(hexOf(sent), hexOf(packet("10 09", "CMD_USER_ACTION", "123456", body)));
}

TEST_F(UserOpPackets, UploadWithCountingOnCarriesTheUsageLineDeflated) {
  platform::UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
  // The new manager starts without the fixture's settings, so the launch time has to be given
  // again.
  manager = UserOpDataManager::create((environment.folder() / "mapst.dat").string());
  manager->setAppLT(platform::Date(1386000000.75));
  manager->accumulateCount("I_M_E_F", 2);
  // The usage line lists keys found in the file, so the count must be saved first; loading then
  // reopens counting, as on a return to the app.
  manager->saveUaLog();
  manager->loadUaLog();
  Package package;
  // The parser returns the protocol number, the 9 that the upload test writes as "10 09".
  ASSERT_EQ(userop::parsePacketData(asChars(manager->userActionPacket()), package), 9);
  userop::UserActionRequest request;
  ASSERT_TRUE(userop::decodeRecord(request, package.vBody));
  EXPECT_EQ(request.iCanWrite, 1);
  const auto line = inflateValue(std::span(reinterpret_cast<const uint8_t*>(request.vUaLog.data()), request.vUaLog.size()));
  ASSERT_TRUE(line);
  EXPECT_EQ(std::string(line->begin(), line->end()), manager->ualog());
  // Comparing the inflated text with ualog would also pass if both were empty; this makes sure the
  // count really arrived.
  EXPECT_TRUE(manager->ualog().ends_with("|I_M_E_F=2")) << manager->ualog();
  EXPECT_EQ(request.stCity, userop::CityInfo{}) << "no map, no city";
}

TEST_F(UserOpPackets, ConfigurationCheckOfAFreshInstall) {
  // The software version is the one version stored, so it is sent as 0A, while the other three
  // entries carry the wire's zero, 1C.
  platform::UserDefaults::standard().setInteger(kSoftWareVersion, 10);
  const std::vector<char> body =
      concat({hex("09 00 04"), hex("0A"), text("06", "circum_category"), hex("1C 2C 0B"), hex("0A"),
              text("06", "street_view"), hex("1C 2C 0B"), hex("0A"), text("06", "city_data_ver"), hex("1C 20 01 0B"),
              hex("0A"), text("06", "soft_ver"), hex("10 0A 20 01 0B")});
  EXPECT_EQ(hexOf(asChars(manager->configCheckPacket())), hexOf(packet("10 08", "CMD_ConfCheck", "123456", body)));
}

TEST_F(UserOpPackets, WrappedRequestsNameTheirOwnConfigurationWithItsVersion) {
  auto& defaults = platform::UserDefaults::standard();
  // The versions all differ, so a name paired with another configuration's version would show. 300
  // also forces the two-byte form, 11 01 2C.
  defaults.setInteger(KCircumNewVersion, 4);
  defaults.setInteger(KStreetViewNewVersion, 5);
  defaults.setInteger(kOfflineCityVersionKey, 6);
  defaults.setInteger(kSoftWareVersion, 10);
  defaults.setInteger(KTuanCategoryVersion, 300);
  struct Case {
    int32_t command;
    const char* name;
    const char* version;  // the int field as the wire writes it
  };
  // The last command belongs to no configuration: the request is still built, with an empty name
  // and version zero.
  const Case cases[] = {{257, "circum_category", "10 04"}, {230, "street_view", "10 05"}, {217, "city_data_ver", "10 06"},
                        {229, "soft_ver", "10 0A"},        {266, "tuangou_category", "11 01 2C"},
                        {999, "", "1C"}};
  for (const Case& c : cases) {
    auto item = GVConnectionItem::itemWithCmd(c.command, "http://owner/", nullptr, {});
    // Fills in the post body of an item that belongs to someone else; its address and command must
    // survive, because the owner still needs them to recognise the reply.
    manager->getConfigData(*item);
    const std::vector<char> body = concat({hex("09 00 01 0A"), text("06", c.name), hex(c.version), hex("20 01 0B")});
    EXPECT_EQ(hexOf(postedBody(*item)), hexOf(packet("10 08", "CMD_ConfCheck", "123456", body))) << c.command;
    EXPECT_EQ(item->urlString(), "http://owner/") << "the owner's URL stays";
    EXPECT_EQ(item->cmd(), c.command);
  }
}

}  // namespace
