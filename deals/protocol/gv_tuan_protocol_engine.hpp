#pragma once
// GVTuanProtocolEngine: builds the group-buy requests (a record of tuan_records.hpp wrapped in a
// Package of protocol 11 with its PackageHead, ready as an HTTP POST body) and reads the
// group-buy server's replies into GVTuanResult.
//
// Builders answer nullopt (the phone's nil) when the city identifier they need is empty; an
// encoding failure gives an empty body. The parser accepts any bytes and never fails: a reply that
// is no version-11 packet, is cut short or damaged, or whose head reports an error is
// {"iErrNo": -1}, and so is a reply whose body does not decode (an empty body reads as the
// defaults: success with empty lists); a command name it does not know is an empty result.
//
// Keeps no state: class operations only, any thread (the data manager calls it on the main thread).
#include <optional>
#include <string_view>

#include "core/zg_map_point.hpp"
#include "deals/protocol/gv_tuan_result.hpp"
#include "platform/foundation/data.hpp"

class GVTuanProtocolEngine {
 public:
  static std::optional<platform::Data> getSearchDealsRequestData(std::string_view cityId,
                                                                 _ZGLocationCoordinate2D location, int radius,
                                                                 std::string_view region, std::string_view category,
                                                                 int sort, int limit, int page);
  static std::optional<platform::Data> getRegionByCityRequestData(std::string_view cityId);
  static platform::Data getSortInfoRequestData();
  static platform::Data getCategoryInfoRequestData();
  static platform::Data getSearchBuzRequestData(float longitude, float latitude);
  static platform::Data getDealsByBuzRequestData(int businessId);

  static GVTuanResult parseTuanResponsePackage(platform::ByteView reply);
};
