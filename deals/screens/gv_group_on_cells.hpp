#pragma once
// The deals screen's interface files and the texts its rows show: the filter bar
// "GroupOnFilterContentView", the deal row "GroupOnSearchResultTableRichCell" and the empty row
// "GvEmptyViewCell" (registered once by registerGroupOnLayouts), and how a price, a distance
// and a region read. Main thread only (layouts); the text helpers any thread.
#include <string>

#include "deals/protocol/gv_tuan_models.hpp"

class GVGroupOnMainViewController;

inline constexpr const char* kGroupOnFilterLayout = "GroupOnFilterContentView";
inline constexpr const char* kGroupOnDealCellLayout = "GroupOnSearchResultTableRichCell";
inline constexpr const char* kGroupOnEmptyCellLayout = "GvEmptyViewCell";

// Tags of the deal row and the empty row.
enum GroupOnCellTag : int {
  GroupOnCellIcon = 1,
  GroupOnCellTitle = 2,
  GroupOnCellPrice = 3,
  GroupOnCellDistance = 5,
  GroupOnCellBought = 6,
  GroupOnCellRegion = 7,
  GroupOnCellIconFrame = 200,
  GroupOnEmptyCellLabel = 1111,
};

void registerGroupOnLayouts();

// "¥58", "¥58.5", "¥58.25"; the list price takes the prefix "¥ ".
std::string groupOnPriceText(float price, const std::string& prefix = "¥");
// "999米", "1.0公里".
std::string groupOnDistanceText(int metres);
// The deal's title, else its description, else "团购".
std::string groupOnTitleText(const GVTuanDealDetailInfo& deal);
// "多商圈" for several regions, the one name, or nothing.
std::string groupOnRegionText(const GVTuanDealDetailInfo& deal);
