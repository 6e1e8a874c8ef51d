#pragma once
// What a taxi parser hands the screens: the reply's numbers and texts under the protocol's keys
// ("iErrNo", "strErrMsg", "iPushNum", "fLng", ...) in a dictionary, and the lists of items that
// a nearby or history reply carries. "iErrNo" is always present: 0 for success, -1 for a reply
// that is not a valid version-10 packet or whose head reports an error, -2 for a reply to
// another command, else the server's own code. Plain values; any thread.
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/value.hpp"
#include "taxi/protocol/gv_taxi_items.hpp"

using GVTaxiInfoItemList = std::vector<std::shared_ptr<GVTaxiInfoItem>>;
using GVTaxiHistoryItemList = std::vector<std::shared_ptr<GVTaxiHistoryItem>>;

struct TaxiResult {
  platform::Value values = platform::Value::dictionary();
  std::optional<GVTaxiInfoItemList> vTaxiInfoList;        // the nearby reply's "vTaxiInfoList"
  std::optional<GVTaxiHistoryItemList> vHistoryInfoList;  // the history reply's "vHistoryInfoList"

  const platform::Value& operator[](std::string_view key) const { return values[key]; }
  int iErrNo() const { return static_cast<int>(values["iErrNo"].asInt(-1)); }
  // Every key the result holds, lists included.
  bool contains(std::string_view key) const;
  size_t keyCount() const;
};
