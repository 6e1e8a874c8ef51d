#pragma once
// The launch summary the crash module notes at each start of the app (1 the SDK's start, 2 a
// return to the foreground, 3 the daily one at local midnight), kept in the record store under
// persist type 30 (or 40 when made while the module was off and the SDK had neither its database
// nor a server answer) until the user-info upload takes it. Its stored form is the tagged
// encoding of userinfo::SummaryInfo.
//
// One thread at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/common_packages.hpp"

namespace userinfo {

struct SummaryInfo : analyticsrul::VsxStructBase {
  long long startTime = 0;  // 0
  char startType = 0;       // 1
  std::string vop;          // 2, optional
  std::string proc;         // 3, optional

  static std::string_view className() { return "userinfo.SummaryInfo"; }
  void resetDefautlt() { *this = SummaryInfo(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const SummaryInfo&) const = default;
};

}  // namespace userinfo

class AnaSummaryInfo : public AnalyticsPersistObject {
 public:
  AnaSummaryInfo() { setType(AnaPersistTypeSummaryInfo); }

  int64_t startTime = 0;
  int32_t startType = 0;
  std::optional<std::string> vop;
  std::optional<std::string> proc;

  void createKIBModel(userinfo::SummaryInfo& record) const;
  void initWithKIBModel(const userinfo::SummaryInfo& record);
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
};
