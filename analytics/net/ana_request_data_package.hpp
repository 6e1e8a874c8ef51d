#pragma once
// One request for the request queue: the request object, its priority, the handler class's key,
// whether and how network failures are retried, and where and under which names it is posted.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analytics/net/ns_request_package.hpp"

class AnaRequestDataPackage {
 public:
  AnaRequestDataPackage();  // the defaults
  AnaRequestDataPackage(std::shared_ptr<NSRequestPackage> request, int32_t priority,
                        std::optional<std::string> handlerKey, std::optional<std::string> serverUrl);
  void setKibPackageKey(std::optional<std::string> key, std::optional<std::string> servant,
                        std::optional<std::string> func);

  std::shared_ptr<NSRequestPackage> requestPackage;
  int32_t priority = 1;  // 0 low, 1 normal, 2 high
  std::optional<std::string> handlerKey;
  bool needRetry = false;
  int32_t retryCount = 3;
  double retryDuratuion = 30.0;  // seconds before the next retry; doubles after each
  std::optional<std::string> serverUrl;
  std::optional<std::string> reqKey = "detail";
  std::optional<std::string> reqServant = "upload";
  std::optional<std::string> reqFunc = "access";
};
