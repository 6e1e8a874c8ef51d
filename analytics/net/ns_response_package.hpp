#pragma once
// A reply of the SDK's server in object form, with its body parsed into the class registered for
// the reply command (nothing when the command has none). One thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "analytics/net/ana_body_protocols.hpp"
#include "analytics/net/common_packages.hpp"

class NSResponsePackage {
 public:
  // The reply object of a decoded record (its body already deciphered and decompressed). A
  // malformed body raises the serialisation's exception.
  static std::shared_ptr<NSResponsePackage> initWithKIBModel(const common::ResponsePackage& record);
  // The reply's head fields alone, for a reply whose body could not be unwrapped.
  static std::shared_ptr<NSResponsePackage> withoutBody(const common::ResponsePackage& record);

  int8_t result = 0;
  int32_t cmd = 0;
  std::shared_ptr<AnaLocalObjInitWithKibProtocol> sBuffer;
  std::string gateWayIp;
  int8_t encryType = 0;
  int8_t zipType = 0;
  int64_t serverTime = 0;
};
