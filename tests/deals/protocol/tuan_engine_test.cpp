// The group-buy engine: the packets its builders make and what its parser makes of replies,
// good, refused, unknown and broken.
#include <gtest/gtest.h>

#include "deals/protocol/gv_tuan_protocol_engine.hpp"
#include "deals/protocol/tuan_records.hpp"
#include "platform/foundation/clock.hpp"
#include "tests/deals/protocol/tuan_test_support.hpp"

namespace {

using tuantest::bytesOf;
using tuantest::headOf;
using tuantest::packageOf;
using tuantest::replyPacket;

// Every test here runs on a manual clock set as the platform's current one. The time a builder
// writes into a packet head is therefore known in advance and stands still until a test advances
// it, which is what lets whole packets be compared with fixed bytes.
class TuanEngine : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::setCurrent(clock_); }
  // Runs even when a failed ASSERT ended the test body early, so the fixture's clock does not stay
  // current for the tests that follow.
  void TearDown() override { platform::Clock::setCurrent(nullptr); }
  // 0.9 s past a whole second: the head carries the whole second.
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>(1400000001.9);
};

TEST_F(TuanEngine, TheRegionRequestByteForByte) {
  const auto packet = GVTuanProtocolEngine::getRegionByCityRequestData("131");
  ASSERT_TRUE(packet);
  // The bytes 53 72 4E 01 are 1400000001, the fixture's 1400000001.9 with the fraction cut off,
  // not rounded up. Changing the fixture's start time means changing these bytes too.
  const std::string head = "02 53 72 4E 01 1A 0C 16 00 2C 0B 2C 36 00 46 00 56 00 66 00 76 00 86 00 96 00 A6 00";
  const std::string body = "0A 06 01 30 1C 26 00 0B 16 03 31 33 31";
  // Head and body are each embedded behind their own length: 1C is 28 bytes of head, 0D is 13
  // bytes of body. An edit that lengthens either string must also change its length here.
  EXPECT_EQ(*packet, bytesOf("0C 10 0B 26 16 43 4D 44 5F 47 45 54 5F 52 45 47 49 4F 4E 5F 42 59 5F 43 49 54 59 3C 4C"
                             "56 04 76 75 72 6E 66 01 30"
                             "7D 00 00 1C " + head + "8D 00 00 0D " + body + "99 0C"));
}

// One table checks what the builders share: protocol 11, user id "0" and the clock's whole second.
// The command differs per row, and the business search is the one row whose source is empty.
TEST_F(TuanEngine, BuildersNameTheirCommandAndSource) {
  struct Case {
    const char* what;
    std::optional<platform::Data> packet;
    const char* command;
    const char* source;
  };
  // The packets are built while this table is initialised. SetUp has already run by then, so all
  // of them carry the manual clock's time.
  const Case cases[] = {
      {"deals", GVTuanProtocolEngine::getSearchDealsRequestData("1", {117.28, 31.86}, 5000, "", "", 1, 10, 1),
       tuan::CMD_SEARCH_DEALS, "vurn"},
      {"sort", GVTuanProtocolEngine::getSortInfoRequestData(), tuan::CMD_GET_SORTINFOS, "vurn"},
      {"categories", GVTuanProtocolEngine::getCategoryInfoRequestData(), tuan::CMD_GET_CATEGORYS, "vurn"},
      {"business", GVTuanProtocolEngine::getSearchBuzRequestData(116.4f, 39.9f), tuan::CMD_SEARCH_BUZ, ""},
      {"deals of a business", GVTuanProtocolEngine::getDealsByBuzRequestData(5), tuan::CMD_GET_DEALS_BY_BUZ, "vurn"},
  };
  for (const Case& c : cases) {
    // Has to be fatal, because the next line dereferences the optional packet.
    ASSERT_TRUE(c.packet) << c.what;
    const Package package = packageOf(*c.packet);
    EXPECT_EQ(package.iProtocol, 11) << c.what;
    EXPECT_EQ(package.strCmd, c.command) << c.what;
    EXPECT_EQ(package.strSource, c.source) << c.what;
    EXPECT_EQ(package.strUserId, "0") << c.what;
    EXPECT_EQ(headOf(package).lTime, 1400000001) << c.what;
  }
  // An empty city id yields no packet at all. This holds for both builders that take a city, while
  // the others take none.
  EXPECT_FALSE(GVTuanProtocolEngine::getRegionByCityRequestData(""));
  EXPECT_FALSE(GVTuanProtocolEngine::getSearchDealsRequestData("", {117.28, 31.86}, 5000, "", "", 1, 10, 1));
}

TEST_F(TuanEngine, TheDealsRequestCarriesItsArguments) {
  // The coordinate pair is given longitude first, 116.4 then 39.9, and the checks below pin which
  // request field receives which number. Radius -1 must reach the request unchanged.
  const auto packet =
      GVTuanProtocolEngine::getSearchDealsRequestData("340100", {116.4, 39.9}, -1, "蜀山区", "美食", 3, 10, 2);
  ASSERT_TRUE(packet);
  tuan::SearchDealsRequest request;
  // The Raise policy turns a malformed body into an exception, which fails the test instead of
  // leaving a half-filled request to compare.
  rul::bytesToStruct(request, packageOf(*packet).vBody, rul::VsxErrorPolicy::Raise);
  EXPECT_EQ(request.stHead.sParam0, "0");
  EXPECT_EQ(request.sCityId, "340100");
  EXPECT_EQ(request.fLatitude, 39.9f);
  EXPECT_EQ(request.fLongitude, 116.4f);
  EXPECT_EQ(request.iRadius, -1);
  EXPECT_EQ(request.sRegion, "蜀山区");
  EXPECT_EQ(request.sCategory, "美食");
  EXPECT_EQ(request.iSortId, 3);
  EXPECT_EQ(request.iLimit, 10);
  EXPECT_EQ(request.iPage, 2);
}

TEST_F(TuanEngine, PacketsOneSecondApartDifferInTheTimeOnly) {
  const auto first = GVTuanProtocolEngine::getSortInfoRequestData();
  // The clock moves from 1400000001.9 to 1400000002.9, so the whole seconds in the two heads
  // differ by exactly 1.
  clock_->advance(1);
  const auto second = GVTuanProtocolEngine::getSortInfoRequestData();
  Package a = packageOf(first);
  Package b = packageOf(second);
  EXPECT_EQ(headOf(b).lTime - headOf(a).lTime, 1);
  // The heads hold the time, so they are emptied once it has been compared. The equality below
  // then covers the rest of the package, including the body.
  a.vHead.clear();
  b.vHead.clear();
  EXPECT_EQ(a, b);
}

// Two failures are kept apart. A packet that can't be accepted gives a dictionary holding iErrNo
// -1 and nothing else, while a well-formed packet with a command the parser doesn't know gives an
// empty result.
TEST_F(TuanEngine, RefusedAndUnknownPacketsTable) {
  struct Case {
    const char* what;
    platform::Data reply;
    bool refused;  // {"iErrNo": -1}; otherwise empty
  };
  // Commands are matched by exact letter case, so the lower-case row counts as unknown, not as
  // refused.
  const Case cases[] = {
      {"version 10", replyPacket({10, "CMD_SEARCH_DEALS"}, {}), true},
      {"head without result", replyPacket({11, "CMD_SEARCH_DEALS", 0, false}, {}), true},
      {"head error", replyPacket({11, "CMD_SEARCH_DEALS", 5}, {}), true},
      {"empty", {}, true},
      {"garbage", bytesOf("FF FF FF"), true},
      {"truncated", [] {
         platform::Data whole = replyPacket("CMD_SEARCH_DEALS", "0C");
         // Cutting a complete packet in half makes the missing tail the only thing wrong with it.
         whole.resize(whole.size() / 2);
         return whole;
       }(), true},
      {"letter case", replyPacket("cmd_search_deals", "0C"), false},
      {"unknown", replyPacket("CMD_OTHER", "0C"), false},
  };
  for (const Case& c : cases) {
    const GVTuanResult result = GVTuanProtocolEngine::parseTuanResponsePackage(c.reply);
    if (c.refused) {
      // Comparing the whole dictionary also proves that no iCmd or strErrMsg was added to the
      // refusal.
      EXPECT_EQ(result.values, platform::Value::dictionary({{"iErrNo", -1}})) << c.what;
      EXPECT_FALSE(result.vDeals) << c.what;
    } else {
      EXPECT_TRUE(result.empty()) << c.what;
    }
  }
}

// A body of no bytes at all counts as success with error number 0. A body that has fields but
// lacks the error number is refused, as the next test shows.
TEST_F(TuanEngine, AnEmptyDealsBodyIsAnEmptySuccess) {
  const GVTuanResult result = GVTuanProtocolEngine::parseTuanResponsePackage(replyPacket("CMD_SEARCH_DEALS", ""));
  EXPECT_EQ(result.values, platform::Value::dictionary({{"iCmd", 5}, {"iErrNo", 0}, {"strErrMsg", ""}, {"iTotal_count", 0}}));
  // The list is present but empty, so a caller can tell a search that found nothing from a reply
  // that carried no deals.
  ASSERT_TRUE(result.vDeals);
  EXPECT_TRUE(result.vDeals->empty());
}

// Parsing is all or nothing. In the first row one deal is complete before the data breaks off in
// the second, yet that deal must not appear in the result.
TEST_F(TuanEngine, ABrokenBodyIsRefusedNotReadInPart) {
  struct Case {
    const char* what;
    const char* command;
    const char* body;
  };
  const Case cases[] = {
      {"a deal list ending inside its second deal", "CMD_SEARCH_DEALS", "0C 20 0C 39 00 02 0A 06 01 61 0B 0A 06 05 62"},
      {"a body without its error number", "CMD_SEARCH_DEALS", "20 0C"},
      {"a sort option without its text", "CMD_GET_SORTINFOS", "0C 29 00 01 0A 00 01 0B"},
      {"a district list of the wrong type", "CMD_GET_REGION_BY_CITY", "0C 26 01 41"},
  };
  for (const Case& c : cases) {
    const GVTuanResult result = GVTuanProtocolEngine::parseTuanResponsePackage(replyPacket(c.command, c.body));
    EXPECT_EQ(result.values, platform::Value::dictionary({{"iErrNo", -1}})) << c.what;
    // Covers the three lists that the commands in this table could have filled.
    EXPECT_FALSE(result.vDeals || result.vSortInfos || result.vRegions) << c.what;
  }
}

TEST_F(TuanEngine, DealsBecomeModelsAndBadTextBecomesAbsent) {
  const GVTuanResult result = GVTuanProtocolEngine::parseTuanResponsePackage(replyPacket(
      "CMD_SEARCH_DEALS",
      "00 02 16 03 62 75 73 20 15"                               // server error 2, "bus", total 21
      "39 00 01 0A 06 02 64 31 36 02 FF FE 54 42 6A 00 00"       // deal "d1", title not UTF-8, ¥58.5
      "73 00 00 00 01 00 00 00 05"                               // deadline 2^32 + 5
      "96 05 69 2E 70 6E 67"                                     // icon "i.png"
      "F9 11 00 01 0A 00 07 16 01 41 26 01 42 0B"                // a shop: only its name is kept
      "F9 12 00 02 06 01 52 06 01 53 F9 13 00 00 0B"));
  EXPECT_EQ(result["iCmd"].asInt(), 5);
  // An error number sent by the server is passed on as it came, and the deals beside it are still
  // delivered. Only the parser's own refusal uses -1 and drops everything else.
  EXPECT_EQ(result["iErrNo"].asInt(), 2);
  EXPECT_EQ(result["strErrMsg"].asString(), "bus");
  EXPECT_EQ(result["iTotal_count"].asInt(), 21);
  ASSERT_TRUE(result.vDeals);
  ASSERT_EQ(result.vDeals->size(), 1u);
  const GVTuanDealDetailInfo& deal = *result.vDeals->front();
  EXPECT_EQ(deal.sDeal_id, "d1");
  // Invalid text and missing text end differently: the title that isn't UTF-8 is absent, while the
  // description, which was never sent, is an empty string.
  EXPECT_FALSE(deal.sTitle);
  EXPECT_EQ(deal.sDescription, "");
  EXPECT_EQ(deal.iCurrent_price, 58.5f);
  // The model keeps the low 32 bits of the deadline: 2^32 + 5 = 4294967301 becomes 5.
  EXPECT_EQ(deal.lPurchase_deadline, 5);
  EXPECT_EQ(deal.sImagSmall_url, "i.png");
  ASSERT_TRUE(deal.vBuzinfos);
  ASSERT_EQ(deal.vBuzinfos->size(), 1u);
  EXPECT_EQ(deal.vBuzinfos->front()->sName, "A");
  // The reply did send a branch name "B" and the id 7 for this shop. Inside a deal the model
  // leaves the branch absent and the id 0.
  EXPECT_FALSE(deal.vBuzinfos->front()->sBranch_name);
  EXPECT_EQ(deal.vBuzinfos->front()->iBusiness_id, 0);
  EXPECT_EQ(deal.vRegions, (std::vector<OptionalText>{"R", "S"}));
  // A category list sent with no entries stays present and empty, unlike the absent lists checked
  // below.
  EXPECT_EQ(deal.vCategories, std::vector<OptionalText>{});

  // The deals of a business carry no districts or categories.
  const GVTuanResult byBuz = GVTuanProtocolEngine::parseTuanResponsePackage(
      replyPacket("CMD_GET_DEALS_BY_BUZ", "0C 29 00 01 0A 06 02 64 31 F9 12 00 01 06 01 52 0B"));
  EXPECT_EQ(byBuz["iCmd"].asInt(), 2);
  ASSERT_TRUE(byBuz.vDeals && byBuz.vDeals->size() == 1);
  // The reply contains the district "R" all the same, so it is the command that decides whether
  // the model gets these lists.
  EXPECT_FALSE(byBuz.vDeals->front()->vRegions);
  EXPECT_FALSE(byBuz.vDeals->front()->vCategories);
}

// Each command fills its own list in the result and reports its own iCmd: 3 for districts, 4 for
// categories, 6 for sort options and 1 for businesses.
TEST_F(TuanEngine, FilterListsAndBusinessesBecomeModels) {
  const GVTuanResult regions = GVTuanProtocolEngine::parseTuanResponsePackage(
      replyPacket("CMD_GET_REGION_BY_CITY", "0C 29 00 01 0A 06 01 41 19 00 02 06 01 42 06 01 43 0B"));
  EXPECT_EQ(regions["iCmd"].asInt(), 3);
  ASSERT_TRUE(regions.vRegions && regions.vRegions->size() == 1);
  EXPECT_EQ(regions.vRegions->front()->sDistrict_name, "A");
  EXPECT_EQ(regions.vRegions->front()->vBuzArea, (std::vector<OptionalText>{"B", "C"}));

  const GVTuanResult categories = GVTuanProtocolEngine::parseTuanResponsePackage(
      replyPacket("CMD_GET_CATEGORYS", "0C 29 00 01 0A 06 01 41 19 00 00 0B"));
  EXPECT_EQ(categories["iCmd"].asInt(), 4);
  ASSERT_TRUE(categories.vCategorys && categories.vCategorys->size() == 1);
  EXPECT_EQ(categories.vCategorys->front()->sCategory_l1, "A");

  const GVTuanResult sorts = GVTuanProtocolEngine::parseTuanResponsePackage(
      replyPacket("CMD_GET_SORTINFOS", "0C 29 00 02 0A 00 01 16 01 41 0B 0A 00 03 16 06 E4 BA BA E6 B0 94 0B"));
  EXPECT_EQ(sorts["iCmd"].asInt(), 6);
  ASSERT_TRUE(sorts.vSortInfos && sorts.vSortInfos->size() == 2);
  // Checking the second entry shows that the reader went on correctly past the end of the first.
  EXPECT_EQ(sorts.vSortInfos->at(1)->iId, 3);
  EXPECT_EQ(sorts.vSortInfos->at(1)->sDisplay, "人气");

  const GVTuanResult shops = GVTuanProtocolEngine::parseTuanResponsePackage(replyPacket(
      "CMD_SEARCH_BUZ", "0C 20 01 39 00 01 0A 00 09 16 01 41 81 01 2C B9 00 01 0A 06 02 73 31 26 01 75 0B 0B"));
  EXPECT_EQ(shops["iCmd"].asInt(), 1);
  EXPECT_EQ(shops["iTotal_count"].asInt(), 1);
  ASSERT_TRUE(shops.vBuzArray && shops.vBuzArray->size() == 1);
  // This reference points into a list owned by the result, so it must not outlive shops.
  const GVTuanBusinessInfo& shop = *shops.vBuzArray->front();
  EXPECT_EQ(shop.iBusiness_id, 9);
  EXPECT_EQ(shop.iDistance, 300);
  ASSERT_TRUE(shop.vDeals && shop.vDeals->size() == 1);
  EXPECT_EQ(shop.vDeals->front()->sDeal_id, "s1");
  EXPECT_EQ(shop.vDeals->front()->sUrl, "u");
}

}  // namespace
