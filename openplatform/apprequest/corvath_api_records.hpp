#pragma once
// App-to-app requests and responses with their keyed coding. A request is made by the maker's
// apps and only decoded here; a response answers one. Plain records; any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "openplatform/apprequest/corvath_message_objects.hpp"
#include "platform/foundation/value.hpp"

class CorvathApiReq {
 public:
  int32_t nMessageType() const { return nMessageType_; }
  int32_t nPlatform() const { return nPlatform_; }  // 0 the mobile messenger app, 1 the social-space app
  int32_t nSdkVersion() const { return nSdkVersion_; }
  int32_t nSeq() const { return nSeq_; }
  std::vector<std::shared_ptr<CorvathBaseMessageObj>> arrMessage;
  std::string sAppID;
  std::string sDescription;

  platform::Value archive() const;
  // From a decoded archive object of class "CorvathApiReq"; nothing for anything else.
  static std::shared_ptr<CorvathApiReq> fromArchive(const platform::Value& object);
  // For the partner side and tests: a request as another app builds it.
  static std::shared_ptr<CorvathApiReq> make(int32_t messageType, int32_t platform, int32_t sdkVersion, int32_t seq);

 private:
  int32_t nMessageType_ = 0, nPlatform_ = 0, nSdkVersion_ = 0, nSeq_ = 0;
};

class CorvathApiResp {
 public:
  int32_t nRetCode = 0;  // 0 accepted, -1 refused by this app
  std::string sRetMsg;
  std::shared_ptr<CorvathApiReq> objReq;

  // A response with code 0 to the request (never null for a request).
  static std::shared_ptr<CorvathApiResp> respFromReq(std::shared_ptr<CorvathApiReq> request);

  platform::Value archive() const;
  static std::shared_ptr<CorvathApiResp> fromArchive(const platform::Value& object);
};

// The classes the app-to-app unarchiver decodes besides the plain values.
const std::set<std::string, std::less<>>& corvathApiArchiveClasses();
