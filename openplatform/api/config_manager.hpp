#pragma once
// The open-platform SDK's configuration: defaults, a property-list copy
// "<Documents>/PZSdkConfig.plist" (written atomically), and a policy request to
// "kxconnectopen/openapi/policy_conf" of the CGI host, sent at most once per
// "ConfigTimeFrequency" hours. Its "DataReportEnable" switch gates the SDK's analytics calls.
//
// Main thread only (creation is serialised).
#include <memory>
#include <optional>
#include <string>

#include "openplatform/http/api_base.hpp"
#include "platform/foundation/value.hpp"

class ConfigManager {
 public:
  static constexpr std::string_view kPolicyPath = "kxconnectopen/openapi/policy_conf";
  static constexpr std::string_view kFileName = "PZSdkConfig.plist";

  static ConfigManager& GetInstance();
  // Tests only: a new manager over the current sandbox.
  static void resetForTesting();

  ConfigManager();

  void loadLocalConfig();
  void saveLocalConfig();
  void updateConfig();
  bool requestConfig();
  void requestConfigResponse(const APIResponse& response);
  bool isDataReportEnable() const;

  const platform::Value& config() const { return config_; }
  void setConfig(platform::Value config) { config_ = std::move(config); }
  const std::optional<std::string>& appid() const { return appid_; }
  void setAppid(std::optional<std::string> appid) { appid_ = std::move(appid); }
  const std::string& path() const { return path_; }

  static platform::Value defaults();

 private:
  platform::Value config_;
  std::optional<std::string> appid_;
  std::string iosver_;
  std::string path_;
  std::shared_ptr<APIBase> apiRequest_;
};
