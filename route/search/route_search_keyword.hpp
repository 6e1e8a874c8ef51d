#pragma once
// RouteSearchKeyword: one record of the route history and of the taxi address history: a point
// (name, address, uid, map point) with its recency score `frequent` (higher is more recent; only
// the order of the scores matters, they may go negative). The name is the only key by which
// records are matched.
//
// load reads one record object of the history files ({"uid", "name", "addr", "pointx", "pointy",
// "frequent"}); save appends one, first filling a missing uid, addr or name with "" on the record
// itself. Main thread only.
#include <memory>

#include "core/place/gv_point_info.hpp"
#include "platform/foundation/value.hpp"

class RouteSearchKeyword : public GVPointInfo {
 public:
  static constexpr int32_t kTouchedFrequent = 10000;

  int32_t frequent() const { return frequent_; }
  void setFrequent(int32_t frequent) { frequent_ = frequent; }

  // Nothing happens for a value that is not a dictionary.
  void load(const platform::Value& record);
  void save(platform::Value& list);

 private:
  int32_t frequent_ = 0;
};
