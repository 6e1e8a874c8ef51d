#pragma once
// What the group-buy reply parser hands the data manager: the reply's numbers and texts under
// their keys ("iErrNo", "iCmd", "strErrMsg", "iTotal_count") and the payload list of its kind.
// A bad packet holds only "iErrNo" -1; an unknown command name holds nothing; a decoded reply
// holds "iCmd", "iErrNo", "strErrMsg" and its kind's list (empty when the reply had none).
// Plain values; any thread.
#include <optional>

#include "deals/protocol/gv_tuan_models.hpp"
#include "platform/foundation/value.hpp"

// Reply kinds ("iCmd").
enum GVTuanReplyKind : int {
  GVTuanReplySearchBuz = 1,
  GVTuanReplyDealsByBuz = 2,
  GVTuanReplyRegions = 3,
  GVTuanReplyCategorys = 4,
  GVTuanReplySearchDeals = 5,
  GVTuanReplySortInfos = 6,
};

struct GVTuanResult {
  platform::Value values = platform::Value::dictionary();
  std::optional<GVTuanBusinessList> vBuzArray;    // kind 1
  std::optional<GVTuanDealList> vDeals;           // kinds 2 and 5
  std::optional<GVTuanRegionList> vRegions;       // kind 3
  std::optional<GVTuanCategoryList> vCategorys;   // kind 4
  std::optional<GVTuanSortList> vSortInfos;       // kind 6

  const platform::Value& operator[](std::string_view key) const { return values[key]; }
  bool empty() const;
};
