#pragma once
// The group-buy model objects that the protocol engine and the data manager hand to the screens:
// categories, sort options, districts, businesses, deals, short deal entries and icon tasks.
// Property names are those of the wire fields. A text is absent (the phone's nil) when the
// server's bytes were not valid UTF-8 or when nobody set it; an absent list was never set.
// Plain values shared by std::shared_ptr; any thread, one at a time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

using OptionalText = std::optional<std::string>;
using OptionalTexts = std::optional<std::vector<OptionalText>>;

struct GVTuanCategoryInfo {
  OptionalText sCategory_l1;
  OptionalTexts vCategory_l2;  // absent when the category has no level 2
};

struct GVTuanSortInfo {
  GVTuanSortInfo() = default;
  GVTuanSortInfo(int id, OptionalText displayName) : iId(id), sDisplay(std::move(displayName)) {}
  int iId = 0;
  OptionalText sDisplay;
};

struct GVTuanRegionInfo {
  OptionalText sDistrict_name;
  OptionalTexts vBuzArea;
};

struct GVTuanSimpleDealInfo {
  OptionalText sDeal_id;
  OptionalText sDescription;
  OptionalText sUrl;
};

struct GVTuanBusinessInfo {
  int iBusiness_id = 0;
  OptionalText sName;
  OptionalText sBranch_name;
  OptionalText sAddress;
  OptionalText sTelephone;
  OptionalText sCity;
  float fLatitude = 0;
  float fLongitude = 0;
  int iDistance = 0;
  OptionalText sPhotoBig_url;
  OptionalText sPhotoSmall_url;
  std::optional<std::vector<std::shared_ptr<GVTuanSimpleDealInfo>>> vDeals;
};

struct GVTuanDealDetailInfo {
  OptionalText sDeal_id;
  int iProviderType = 0;
  OptionalText sDescription;
  OptionalText sTitle;
  float iList_price = 0;
  float iCurrent_price = 0;
  int iPurchase_count = 0;
  int32_t lPurchase_deadline = 0;  // the low 32 bits of the wire's value
  OptionalText sImageBig_url;
  OptionalText sImagSmall_url;
  int iRefundable = 0;
  OptionalText sDetails;
  OptionalText sTips;
  OptionalText sNotice;
  OptionalText sDeal_h5_url;
  int iCanbuy = 0;
  int iDistance = 0;
  std::optional<std::vector<std::shared_ptr<GVTuanBusinessInfo>>> vBuzinfos;  // names only
  OptionalTexts vRegions;
  OptionalTexts vCategories;
};

// One icon download of the data manager.
struct GVTuanDealIconInfo {
  OptionalText sDeal_id;
  int iIdx = 0;  // the deal's place in the manager's deals when the task was made
  OptionalText sUrl;
};

using GVTuanDealList = std::vector<std::shared_ptr<GVTuanDealDetailInfo>>;
using GVTuanRegionList = std::vector<std::shared_ptr<GVTuanRegionInfo>>;
using GVTuanCategoryList = std::vector<std::shared_ptr<GVTuanCategoryInfo>>;
using GVTuanSortList = std::vector<std::shared_ptr<GVTuanSortInfo>>;
using GVTuanBusinessList = std::vector<std::shared_ptr<GVTuanBusinessInfo>>;
