#pragma once
// The upload envelope: a request object becomes the bytes that are posted (its body compressed
// and enciphered, the record stored as the attribute named by the request key of a kib packet),
// and reply bytes become a reply object. Keeps no state of its own except the process-wide
// request-id counter (atomic); any thread.
#include <memory>
#include <optional>
#include <string>

#include "analytics/net/common_packages.hpp"
#include "analytics/net/ns_request_package.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

class AnaKibWrapHelper {
 public:
  static constexpr const char* kRequestTypeName = "common.RequestPackage";
  static constexpr const char* kResponseTypeName = "common.ResponsePackage";

  // The bytes to post, or nothing with `error` set (codes 5, 7, 8). A compression or cipher
  // number of -1 means gzip or DES; DES by -1 always uses the default body key.
  std::optional<platform::Data> createReqData(const NSRequestPackage& request, const std::optional<std::string>& reqKey,
                                              const std::optional<std::string>& reqServant,
                                              const std::optional<std::string>& reqFunc, int zipAlg, int encAlg,
                                              const std::string& encKey, platform::Error* error);

  // 0 when the reply was unwrapped into `record`, -1 (with `error`) when not. A missing reply
  // key means the default reply key.
  int createRespPkg(common::ResponsePackage& record, platform::ByteView data, const std::optional<std::string>& rspKey,
                    const std::optional<std::string>& encPubKey, platform::Error* error);

  // The reply object; when `error` is set the object is not to be used; nothing when building
  // the object failed.
  std::shared_ptr<NSResponsePackage> createRspData(platform::ByteView data, const std::optional<std::string>& rspKey,
                                                   const std::optional<std::string>& encPubKey, platform::Error* error);

  // Tests: the next request carries id 0 again.
  static void resetRequestIdForTesting();
};
