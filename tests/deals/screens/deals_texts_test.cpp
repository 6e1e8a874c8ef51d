// What a deal row says: prices, distances, titles and regions, and a reused row that shows only
// its own deal.
#include <gtest/gtest.h>

#include "deals/screens/gv_group_on_cells.hpp"

namespace {

TEST(DealTexts, PricesDistancesTitlesAndRegions) {
  const struct {
    // A price prints only the decimals it needs: 58 has none, 58.5 has one, 58.25 has two.
    float price;
    const char* text;
  } prices[] = {{58, "¥58"}, {58.5f, "¥58.5"}, {58.25f, "¥58.25"}, {0, "¥0"}, {0.1f, "¥0.1"}, {99.99f, "¥99.99"}};
  for (const auto& c : prices) EXPECT_EQ(groupOnPriceText(c.price), c.text) << c.price;
  // The second argument replaces the plain "¥" prefix, here with one that ends in a space.
  EXPECT_EQ(groupOnPriceText(128, "¥ "), "¥ 128");
  EXPECT_EQ(groupOnPriceText(12.5f, "¥ "), "¥ 12.5");

  const struct {
    // Up to 999 the metres print whole; from 1000 on they become kilometres with one decimal, so
    // 12345 gives 12.3.
    int metres;
    const char* text;
  } distances[] = {{0, "0米"}, {999, "999米"}, {1000, "1.0公里"}, {2500, "2.5公里"}, {12345, "12.3公里"}};
  for (const auto& c : distances) EXPECT_EQ(groupOnDistanceText(c.metres), c.text) << c.metres;

  // An empty title counts as missing: the description stands in for it, and with neither set the
  // fixed word is shown.
  GVTuanDealDetailInfo deal;
  EXPECT_EQ(groupOnTitleText(deal), "团购");
  deal.sTitle = "";
  deal.sDescription = "描述";
  EXPECT_EQ(groupOnTitleText(deal), "描述");
  deal.sTitle = "标题";
  EXPECT_EQ(groupOnTitleText(deal), "标题");

  EXPECT_EQ(groupOnRegionText(deal), "");
  deal.vRegions = std::vector<OptionalText>{};
  EXPECT_EQ(groupOnRegionText(deal), "");
  deal.vRegions = std::vector<OptionalText>{"长江西路"};
  EXPECT_EQ(groupOnRegionText(deal), "长江西路");
  // Several regions are not joined; one fixed text replaces them.
  deal.vRegions = std::vector<OptionalText>{"长江西路", "三孝口", "四牌楼"};
  EXPECT_EQ(groupOnRegionText(deal), "多商圈");
}

}  // namespace
