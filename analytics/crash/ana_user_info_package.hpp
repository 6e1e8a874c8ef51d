#pragma once
// The user-info upload's body (command 110): the device's identity, up to ten launch summaries
// and, after a run that ended in a crash, the crash counters as decimal texts. Written only.
//
// One thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/crash/ana_summary_info.hpp"
#include "analytics/net/ana_body_protocols.hpp"
#include "platform/foundation/value.hpp"

namespace userinfo {

struct UserInfoPackage : analyticsrul::VsxStructBase {
  std::string guid;                                  // 0
  std::string proceName;                             // 1
  std::string imei;                                  // 2: never set
  std::string mac;                                   // 3
  std::map<std::string, std::vector<char>> valueMap; // 4
  char type = 0;                                     // 5
  std::vector<SummaryInfo> summaryInfos;             // 6

  static std::string_view className() { return "userinfo.UserInfoPackage"; }
  void resetDefautlt() { *this = UserInfoPackage(); }
  void writeTo(common::OutStream& out) const;
  // The receiving side.
  void readFrom(common::InStream& in);
  bool operator==(const UserInfoPackage&) const = default;
};

}  // namespace userinfo

class AnaUserInfoPackage : public AnaNSObjTransToVsxBufferProtocol {
 public:
  std::optional<std::string> guid;
  std::optional<std::string> proceName;
  std::optional<std::string> imei;
  std::optional<std::string> mac;
  platform::Value valueMap = platform::Value::dictionary();  // string or number values are sent
  int32_t type = 1;
  std::vector<std::shared_ptr<AnaSummaryInfo>> summaryInfos;

  void createKIBModel(userinfo::UserInfoPackage& record) const;
  bool setDataToBuffer(common::OutStream& out) const override;
};
