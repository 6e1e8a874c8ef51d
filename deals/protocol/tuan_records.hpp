#pragma once
// The group-buy protocol's records in the tagged binary format: the head of every request, the
// six requests, the six replies and the item records the replies carry. Every field is written,
// always, in tag order. Reading first resets numbers and strings, then reads the fields in tag
// order, the required ones as required: a missing required field, a wrong wire type or a bad
// length raises the serialisation's decode exception and the record keeps what was read.
// An absent optional list keeps what the record held.
//
// The app writes requests and reads replies; the local group-buy server does the reverse, so
// every record can do both. Plain values; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/serialization/rul.hpp"

namespace tuan {

using Input = rul::VsxInputStream<rul::BufferReader>;
using Output = rul::VsxOutputStream<rul::BufferWriter>;

// Command names of Package tag 2.
inline constexpr const char* CMD_SEARCH_DEALS = "CMD_SEARCH_DEALS";
inline constexpr const char* CMD_SEARCH_BUZ = "CMD_SEARCH_BUZ";
inline constexpr const char* CMD_GET_DEALS_BY_BUZ = "CMD_GET_DEALS_BY_BUZ";
inline constexpr const char* CMD_GET_REGION_BY_CITY = "CMD_GET_REGION_BY_CITY";
inline constexpr const char* CMD_GET_CATEGORYS = "CMD_GET_CATEGORYS";
inline constexpr const char* CMD_GET_SORTINFOS = "CMD_GET_SORTINFOS";

struct RequestHead : rul::VsxStructBase {
  std::string sParam0;  // 0: every request sends "0"
  int iParam1 = 0;      // 1
  std::string sParam2;  // 2
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

// ---- requests ----

struct SearchDealsRequest : rul::VsxStructBase {
  RequestHead stHead;     // 0
  std::string sCityId;    // 1: decimal number of the offline city table's city
  float fLatitude = 0;    // 2 (latitude first)
  float fLongitude = 0;   // 3
  int iRadius = 0;        // 4: metres; -1 with a region
  std::string sRegion;    // 5: district or business area; empty = around the point
  std::string sCategory;  // 6: level 1 or 2; empty = all
  int iSortId = 1;        // 7
  int iLimit = 10;        // 8
  int iPage = 1;          // 9, from 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct SearchBuzRequest : rul::VsxStructBase {
  RequestHead stHead;    // 0
  int iParam1 = 0;       // 1
  float fLatitude = 0;   // 2
  float fLongitude = 0;  // 3
  std::string sParam4;   // 4
  std::string sParam5;   // 5
  std::string sParam6;   // 6
  int iParam7 = 1;       // 7
  int iParam8 = 10;      // 8
  int iParam9 = 1;       // 9
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetDealsByBuzRequest : rul::VsxStructBase {
  RequestHead stHead;    // 0
  int iBusinessId = 0;   // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetRegionByCityRequest : rul::VsxStructBase {
  RequestHead stHead;   // 0
  std::string sCityId;  // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct HeadOnlyRequest : rul::VsxStructBase {
  RequestHead stHead;  // 0
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};
struct GetCategorysRequest : HeadOnlyRequest {};
struct GetSortInfosRequest : HeadOnlyRequest {};

// ---- items ----

struct SimpleDealInfo : rul::VsxStructBase {
  std::string sDeal_id;      // 0, required
  std::string sDescription;  // 1
  std::string sUrl;          // 2
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct BusinessInfo : rul::VsxStructBase {
  int iBusiness_id = 0;               // 0, required
  std::string sName;                  // 1
  std::string sBranch_name;           // 2
  std::string sAddress;               // 3
  std::string sTelephone;             // 4
  std::string sCity;                  // 5
  float fLatitude = 0;                // 6
  float fLongitude = 0;               // 7
  int iDistance = 0;                  // 8
  std::string sPhotoBig_url;          // 9
  std::string sPhotoSmall_url;        // 10
  std::vector<SimpleDealInfo> vDeals;  // 11
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct DealInfo : rul::VsxStructBase {
  std::string sDeal_id;                 // 0, required
  int iProviderType = 0;                // 1
  std::string sDescription;             // 2
  std::string sTitle;                   // 3
  float iList_price = 0;                // 4, yuan (a float despite the name)
  float iCurrent_price = 0;             // 5, yuan
  int iPurchase_count = 0;              // 6
  long long lPurchase_deadline = 0;     // 7
  std::string sImageBig_url;            // 8
  std::string sImagSmall_url;           // 9: the list icon
  int iRefundable = 0;                  // 10
  std::string sDetails;                 // 11
  std::string sTips;                    // 12
  std::string sNotice;                  // 13
  std::string sDeal_h5_url;             // 14
  int iCanbuy = 0;                      // 15
  int iDistance = 0;                    // 16, metres
  std::vector<BusinessInfo> vBuzinfos;  // 17
  std::vector<std::string> vRegions;    // 18
  std::vector<std::string> vCategories;  // 19
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct SortInfo : rul::VsxStructBase {
  int iId = 0;           // 0, required
  std::string sDisplay;  // 1, required
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct RegionInfo : rul::VsxStructBase {
  std::string sDistrict_name;         // 0, required
  std::vector<std::string> vBuzArea;  // 1, required
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct CategoryInfo : rul::VsxStructBase {
  std::string sCategory_l1;               // 0, required
  std::vector<std::string> vCategory_l2;  // 1, required
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

// ---- replies: iErrNo (required) and strErrMsg, then their own fields ----

struct ReplyBase : rul::VsxStructBase {
  int iErrNo = 0;          // 0, required; 0 = success
  std::string strErrMsg;   // 1
  void resetDefautlt();
  void readResult(Input& in);
  void writeResult(Output& out) const;
};

struct SearchDealsResponse : ReplyBase {
  int iTotal_count = 0;          // 2
  std::vector<DealInfo> vDeals;  // 3
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct SearchBuzResponse : ReplyBase {
  int iTotal_count = 0;                // 2
  std::vector<BusinessInfo> vBuzArray;  // 3
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetDealsByBuzResponse : ReplyBase {
  std::vector<DealInfo> vDeals;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetRegionByCityResponse : ReplyBase {
  std::vector<RegionInfo> vRegions;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetCategorysResponse : ReplyBase {
  std::vector<CategoryInfo> vCategorys;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetSortInfosResponse : ReplyBase {
  std::vector<SortInfo> vSortInfos;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

}  // namespace tuan
