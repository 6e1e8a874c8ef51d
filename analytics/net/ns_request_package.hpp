#pragma once
// A request of the SDK in object form: identity fields, the command and the module body. The
// envelope turns it into a common::RequestPackage. One thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analytics/net/ana_body_protocols.hpp"
#include "analytics/net/common_packages.hpp"

class NSRequestPackage {
 public:
  // platformId 2 and the six values given.
  static std::shared_ptr<NSRequestPackage> initWithData(std::optional<std::string> productId,
                                                        std::optional<std::string> productVersion,
                                                        std::optional<std::string> sdkId,
                                                        std::optional<std::string> sdkVersion, int32_t cmd,
                                                        std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> body);

  // Fills the record; the body writes itself into a fresh stream whose bytes become tag 6.
  void createKIBModel(common::RequestPackage& record) const;

  int8_t platformId = 0;
  std::optional<std::string> productId;
  std::optional<std::string> productVersion;
  std::optional<std::string> sdkId;
  std::optional<std::string> sdkVersion;
  int32_t cmd = 0;
  std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> sBuffer;
  std::optional<std::string> hardwareOs;
  std::optional<std::string> vop;
  int8_t encryType = 0;
  int8_t zipType = 0;
  std::optional<std::string> appVerBuild;
  std::optional<std::string> reserved;
  std::optional<std::string> bundleId;
};
