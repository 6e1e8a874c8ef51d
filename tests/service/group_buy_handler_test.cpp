// The local group-buy server: deals of the sample city by region, category, radius and sort,
// page by page; the filter lists; the icons and pages; refused packets.
#include <gtest/gtest.h>

#include <set>

#include "deals/protocol/gv_tuan_protocol_engine.hpp"
#include "core/serialization/package_exchange.hpp"
#include "deals/protocol/tuan_records.hpp"
#include "platform/graphics/image.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// Checks the group-buy server end to end without a network: GVTuanProtocolEngine builds a request
// packet, the server answers it in process at a fixed time, and the same engine parses the body
// into a GVTuanResult. The helpers deals() and ask() carry that path for the searches and lists,
// while icons and pages go through answerPath() with a plain path. Expected numbers and names come
// largely from the server's own deal data, so the tests follow the sample city when it changes.
// They do rely on its shape, such as a district with more than 20 restaurant deals and a deal with
// several shops.
constexpr int64_t kNow = 1797207300;
const _ZGLocationCoordinate2D kCentre{117.2830, 31.8610};

GroupBuyService& server() { return *sampleService().groupBuy(); }

// Expects status 200 even for requests the server refuses, because those errors travel in the body
// as iErrNo. Bytes that are no packet get 400, so that check calls answer() directly.
GVTuanResult ask(const std::optional<platform::Data>& packet) {
  EXPECT_TRUE(packet);
  const ServiceAnswer answer = server().answer(*packet, kNow);
  EXPECT_EQ(answer.status, 200) << answer.error;
  return GVTuanProtocolEngine::parseTuanResponsePackage(answer.body);
}

// The page size is fixed at 10, which the page arithmetic below depends on. Callers pass either a
// region with radius -1 or a radius in metres with an empty region; pages count from 1.
GVTuanResult deals(std::string_view city, int radius, std::string_view region, std::string_view category, int sort,
                   int page) {
  return ask(GVTuanProtocolEngine::getSearchDealsRequestData(city, kCentre, radius, region, category, sort, 10, page));
}

TEST(GroupBuyServer, ADistrictAndCategoryPageByPage) {
  const auto& districts = server().deals().districts();
  ASSERT_FALSE(districts.empty());
  // The district with the most restaurant deals.
  std::string district;
  // Starting below zero lets the first district win even with a total of 0, so a name is chosen
  // whenever the list is not empty.
  int most = -1;
  for (const auto& entry : districts) {
    // One request per district is enough, since iTotal_count covers the whole match and not just
    // the page returned.
    const int total = static_cast<int>(deals("5", -1, entry.name, "美食", 1, 1)["iTotal_count"].asInt());
    if (total > most) {
      most = total;
      district = entry.name;
    }
  }
  ASSERT_GT(most, 20) << "three pages of restaurant deals in " << district;
  std::set<std::string> seen;
  // Rounds up to whole pages: 21 deals give 30 / 10 = 3 pages, and 30 deals give 39 / 10 = 3 as
  // well.
  const int pages = (most + 9) / 10;
  // Goes one page past the last, which must be answered without an error and with an empty list
  // rather than a missing one.
  for (int page = 1; page <= pages + 1; ++page) {
    const GVTuanResult result = deals("5", -1, district, "美食", 1, page);
    EXPECT_EQ(result["iCmd"].asInt(), 5);
    EXPECT_EQ(result["iErrNo"].asInt(), 0);
    ASSERT_TRUE(result.vDeals);
    // With 23 deals, pages 1 and 2 hold 10 each, page 3 holds 23 - 20 = 3 and page 4 none. A total
    // of 30 leaves a full last page of 10.
    const size_t expected = page < pages ? 10u : page == pages ? size_t(most - (pages - 1) * 10) : 0u;
    EXPECT_EQ(result.vDeals->size(), expected) << page;
    for (const auto& deal : *result.vDeals) {
      // insert() reports false for an id already seen, so a deal repeated on a later page fails
      // here. Together with the size check after the loop, this shows that paging neither repeats
      // nor drops a deal.
      EXPECT_TRUE(seen.insert(*deal->sDeal_id).second) << *deal->sDeal_id;
      ASSERT_TRUE(deal->vCategories);
      EXPECT_EQ(deal->vCategories->front(), "美食");
      EXPECT_TRUE(deal->sImagSmall_url && deal->sImagSmall_url->ends_with(".png"));
      EXPECT_GT(deal->iCurrent_price, 0);
      EXPECT_LT(deal->iCurrent_price, deal->iList_price);
    }
  }
  EXPECT_EQ(seen.size(), size_t(most));
  // A business area of the district narrows the list further.
  const auto& areas = districts.front().areas;
  ASSERT_FALSE(areas.empty());
  // The area belongs to the first district in the list, whichever district was paged above. The
  // region argument takes an area's name as well as a district's.
  const auto inArea = deals("5", -1, areas.front(), "", 1, 1);
  ASSERT_TRUE(inArea.vDeals);
  EXPECT_FALSE(inArea.vDeals->empty());
  for (const auto& deal : *inArea.vDeals) {
    ASSERT_TRUE(deal->vRegions);
    // A deal can list several regions, as a chain's voucher does, so the area may stand anywhere
    // in the list.
    EXPECT_NE(std::find(deal->vRegions->begin(), deal->vRegions->end(), areas.front()), deal->vRegions->end());
  }
}

TEST(GroupBuyServer, AroundThePositionInTheChosenOrder) {
  struct Case {
    int sort;
    const char* what;
    // Each comparison accepts equal values, so deals that tie may come in either order.
    std::function<bool(const GVTuanDealDetailInfo&, const GVTuanDealDetailInfo&)> inOrder;
  };
  const Case cases[] = {
      {2, "distance", [](const auto& a, const auto& b) { return a.iDistance <= b.iDistance; }},
      {3, "popularity", [](const auto& a, const auto& b) { return a.iPurchase_count >= b.iPurchase_count; }},
      {4, "price up", [](const auto& a, const auto& b) { return a.iCurrent_price <= b.iCurrent_price; }},
      {5, "price down", [](const auto& a, const auto& b) { return a.iCurrent_price >= b.iCurrent_price; }},
  };
  for (const Case& c : cases) {
    const GVTuanResult result = deals("5", 3000, "", "", c.sort, 1);
    ASSERT_TRUE(result.vDeals) << c.what;
    // At least two deals are needed, or no pair would be compared and the order would go
    // unchecked.
    ASSERT_GT(result.vDeals->size(), 1u) << c.what;
    for (size_t i = 0; i < result.vDeals->size(); ++i) {
      EXPECT_LE((*result.vDeals)[i]->iDistance, 3000) << c.what;
      if (i > 0) {
        // Comparing neighbours is enough to prove the order of the whole page.
        EXPECT_TRUE(c.inOrder(*(*result.vDeals)[i - 1], *(*result.vDeals)[i])) << c.what << " " << i;
      }
    }
  }
  // The comparison is strict, so the sample city needs at least one matching deal that the 1000
  // radius leaves out and the 5000 radius takes in.
  EXPECT_LT(deals("5", 1000, "", "", 1, 1)["iTotal_count"].asInt(), deals("5", 5000, "", "", 1, 1)["iTotal_count"].asInt());
}

TEST(GroupBuyServer, FilterListsOfTheSampleCity) {
  const GVTuanResult regions = ask(GVTuanProtocolEngine::getRegionByCityRequestData("5"));
  ASSERT_TRUE(regions.vRegions);
  ASSERT_EQ(regions.vRegions->size(), server().deals().districts().size());
  EXPECT_EQ(regions.vRegions->front()->sDistrict_name, server().deals().districts().front().name);

  const GVTuanResult categories = ask(GVTuanProtocolEngine::getCategoryInfoRequestData());
  ASSERT_TRUE(categories.vCategorys);
  ASSERT_FALSE(categories.vCategorys->empty());
  EXPECT_EQ(categories.vCategorys->front()->sCategory_l1, "美食");
  ASSERT_TRUE(categories.vCategorys->front()->vCategory_l2);
  EXPECT_FALSE(categories.vCategorys->front()->vCategory_l2->empty());

  const GVTuanResult sorts = ask(GVTuanProtocolEngine::getSortInfoRequestData());
  ASSERT_TRUE(sorts.vSortInfos);
  ASSERT_EQ(sorts.vSortInfos->size(), 5u);
  // The second entry has id 2, the same number the searches above send to sort by distance.
  EXPECT_EQ(sorts.vSortInfos->at(1)->iId, 2);

  // Another city has no deals and no districts, and says so without an error.
  const GVTuanResult elsewhere = deals("1", 5000, "", "", 1, 1);
  EXPECT_EQ(elsewhere["iErrNo"].asInt(), 0);
  ASSERT_TRUE(elsewhere.vDeals);
  EXPECT_TRUE(elsewhere.vDeals->empty());
  const GVTuanResult noRegions = ask(GVTuanProtocolEngine::getRegionByCityRequestData("1"));
  ASSERT_TRUE(noRegions.vRegions);
  EXPECT_TRUE(noRegions.vRegions->empty());

  // Businesses near a point with their deals, and one business's deals.
  const GVTuanResult shops = ask(GVTuanProtocolEngine::getSearchBuzRequestData(117.283f, 31.861f));
  ASSERT_TRUE(shops.vBuzArray && !shops.vBuzArray->empty());
  const auto& nearest = *shops.vBuzArray->front();
  ASSERT_TRUE(nearest.vDeals && !nearest.vDeals->empty());
  const GVTuanResult ofShop = ask(GVTuanProtocolEngine::getDealsByBuzRequestData(nearest.iBusiness_id));
  ASSERT_TRUE(ofShop.vDeals);
  // Both requests must agree on how many deals the business has; only the counts are compared.
  EXPECT_EQ(ofShop.vDeals->size(), nearest.vDeals->size());
}

TEST(GroupBuyServer, AChainsVoucherCoversItsBranches) {
  // The sample city's chains with several branches offer one voucher valid at each.
  const GroupBuyDeal* voucher = nullptr;
  // The loop does not stop at the first match, so the last deal with several shops is the one
  // checked. The pointer refers into the server's own list.
  for (const auto& deal : server().deals().deals()) {
    if (deal.shops.size() > 1) voucher = &deal;
  }
  ASSERT_TRUE(voucher);
  const GVTuanResult result = deals("5", -1, "", "", 3, 1);  // by sales: the vouchers sell best
  ASSERT_TRUE(result.vDeals);
  bool found = false;
  for (const auto& deal : *result.vDeals) {
    // Only the first ten deals are fetched, so the voucher has to rank among them.
    if (deal->sDeal_id != voucher->id) continue;
    found = true;
    ASSERT_TRUE(deal->vBuzinfos);
    EXPECT_EQ(deal->vBuzinfos->size(), voucher->shops.size());
    ASSERT_TRUE(deal->vRegions);
    EXPECT_GT(deal->vRegions->size(), 1u) << "shown as several business areas";
  }
  // Without this flag the test would pass when the voucher is missing from the page, as the checks
  // in the loop would never run.
  EXPECT_TRUE(found);
}

TEST(GroupBuyServer, IconsAndPages) {
  const GroupBuyDeal& deal = server().deals().deals().front();
  const ServiceAnswer icon = server().answerPath(*ServiceRequest::parse("/tuan/icon/" + deal.id + ".png"));
  ASSERT_EQ(icon.status, 200);
  EXPECT_EQ(icon.contentType, "image/png");
  // Decoding the body shows that it really is an image, which the content type alone does not.
  EXPECT_TRUE(platform::Image::fromData(icon.body));
  const ServiceAnswer page = server().answerPath(*ServiceRequest::parse("/tuan/deal/" + deal.id + ".html"));
  ASSERT_EQ(page.status, 200);
  // The title is searched for byte for byte, so it must appear in the page exactly as the deal
  // stores it.
  EXPECT_NE(std::string(page.body.begin(), page.body.end()).find(deal.title), std::string::npos);
  // An unknown id, an empty id, a page without a name and a path that climbs out of the icon
  // folder all get 404.
  for (const char* target : {"/tuan/icon/nothing.png", "/tuan/icon/.png", "/tuan/deal/" , "/tuan/icon/../x.png"}) {
    EXPECT_EQ(server().answerPath(*ServiceRequest::parse(target)).status, 404) << target;
  }
}

TEST(GroupBuyServer, RefusedRequests) {
  // A search whose body does not decode, or asks for page 0, is refused with the server's error.
  PackageHead head;
  // Builds a packet by hand, so that a test can send a body or a command that the engine's request
  // functions would not produce.
  const auto packet = [&](const std::string& command, std::vector<char> body) {
    const PackageRequestFields fields{PackageProtocolGroupBuy, command, "vurn", "0"};
    const auto bytes = encodePackage(fields, head, std::move(body), rul::VsxErrorPolicy::Catch);
    return platform::Data(bytes.begin(), bytes.end());
  };
  const GVTuanResult broken = ask(packet(tuan::CMD_SEARCH_DEALS, {'\x06', '\x05', 'a'}));
  EXPECT_EQ(broken["iErrNo"].asInt(), 1);
  const GVTuanResult pageZero =
      ask(GVTuanProtocolEngine::getSearchDealsRequestData("5", kCentre, 5000, "", "", 1, 10, 0));
  EXPECT_EQ(pageZero["iErrNo"].asInt(), 1);
  // An unknown command: the head reports the failure, which the app reads as -1.
  const GVTuanResult unknown = ask(packet("CMD_OTHER", {}));
  // The whole dictionary is compared, so no value besides iErrNo may be present.
  EXPECT_EQ(unknown.values, platform::Value::dictionary({{"iErrNo", -1}}));
  // Not a packet at all.
  const std::vector<uint8_t> garbage = {1, 2, 3};
  EXPECT_FALSE(GroupBuyService::handles(garbage));
  EXPECT_EQ(server().answer(garbage, kNow).status, 400);
}

}  // namespace
