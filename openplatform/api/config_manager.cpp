/*
 * Keeps one dictionary of SDK settings and refreshes it from the server. A new manager starts from
 * the defaults and then lets the saved file, if there is one, take their place. updateConfig
 * compares the stored time stamp with the clock and calls requestConfig when the copy is too old;
 * the answer reaches requestConfigResponse, which copies the known keys into config_, saves and
 * passes the report switch on to PZDataReport. The time stamp lives in the same dictionary as the
 * settings, so saving is also what restarts the waiting period.
 */
#include "openplatform/api/config_manager.hpp"

#include <filesystem>
#include <mutex>

#include "openplatform/api/open_platform_servers.hpp"
#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/http/pz_api_tool.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"

namespace {
std::mutex gCreationLock;
std::unique_ptr<ConfigManager> gInstance;
}  // namespace

ConfigManager& ConfigManager::GetInstance() {
  std::lock_guard lock(gCreationLock);
  if (!gInstance) gInstance = std::make_unique<ConfigManager>();
  return *gInstance;
}

// Destroys the manager, so a reference taken from GetInstance before this call must not be used
// after it.
void ConfigManager::resetForTesting() {
  std::lock_guard lock(gCreationLock);
  gInstance.reset();
}

platform::Value ConfigManager::defaults() {
  return platform::Value::dictionary({
      {"DataReportEnable", true},
      {"SafariEnable", true},
      {"WebViewEnable", true},
      {"ConfigTimeStamp", 0.0},
      {"ConfigTimeFrequency", 24.0},
      {"CommonSSo", 1},
      {"CommonSSoMarfoVersion", "3.5.0"},
      {"CommonSSOMarfoSchema", "newmarfosdk"},
  });
}

ConfigManager::ConfigManager()
    : config_(defaults()),
      iosver_(PzApiTool::systemVersionText()),
      path_((platform::Sandbox::documentsDirectory() / std::string(kFileName)).string()) {
  loadLocalConfig();
}

// A missing file leaves the defaults in place. A readable file replaces the whole dictionary and
// is not merged with the defaults, so a key it lacks is then absent from config_.
void ConfigManager::loadLocalConfig() {
  std::error_code error;
  if (!std::filesystem::exists(path_, error)) return;
  auto bytes = platform::readFile(path_);
  auto parsed = bytes.ok() ? platform::propertyListFromData(bytes.value()) : platform::Result<platform::Value>(bytes.error());
  // A file that is no property list leaves no configuration.
  config_ = parsed.ok() && parsed.value().isDictionary() ? parsed.value() : platform::Value();
}

void ConfigManager::saveLocalConfig() {
  if (!config_.isDictionary()) config_ = platform::Value::dictionary();
  // The stamp is set in memory before the dictionary is encoded, so it is part of the file and
  // stays in force for this run even if writing fails.
  config_.set("ConfigTimeStamp", platform::Clock::current()->wallTime());
  auto data = platform::dataFromPropertyList(config_, platform::PropertyListFormat::XML);
  if (!data.ok()) return;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
  (void)platform::writeFileAtomically(path_, data.value());
}

// The frequency is in hours and the clock in seconds: 24 gives 24 * 3600 = 86400, and only an age
// above that sends a request. With the default stamp of 0 the first call already does.
void ConfigManager::updateConfig() {
  const double now = platform::Clock::current()->wallTime();
  if (now - config_["ConfigTimeStamp"].asDouble() > config_["ConfigTimeFrequency"].asDouble() * 3600) requestConfig();
}

bool ConfigManager::requestConfig() {
  CorvathParams params;
  // The list ends at the first missing value.
  if (appid_) {
    params.set("client_id", *appid_);
    params.set("sdkv", std::string("1.3"));
    params.set("sdkp", std::string("i"));
    params.set("status_os", iosver_);
    params.set("status_version", std::string("6.0"));
  }
  // Created on first use and kept for later requests, each of which opens its URL on the same
  // object.
  if (!apiRequest_) {
    apiRequest_ = APIBase::create([this](const APIResponse& response) { requestConfigResponse(response); }, "GET");
  }
  apiRequest_->openUrl(openPlatformURL(kOpenPlatformCgiServerSetting, kPolicyPath), std::nullopt, std::nullopt, appid_,
                       std::move(params));
  return true;
}

// A failed call or a non-zero "ret" leaves settings and time stamp as they were, so the next
// updateConfig may ask again. An answer without a numeric "ret" is accepted.
void ConfigManager::requestConfigResponse(const APIResponse& response) {
  if (response.retCode != 0) return;
  const platform::Value& json = response.jsonResponse;
  if (json["ret"].isNumber() && json["ret"].asInt() != 0) return;
  struct Replacement {
    const char* answerKey;
    const char* configKey;
    bool text;
  };
  static constexpr Replacement kReplacements[] = {
      {"Common_ta_enable", "DataReportEnable", false},
      {"Common_frequency", "ConfigTimeFrequency", false},
      {"Common_SSO", "CommonSSo", false},
      {"Common_SSO_MarfoVersion", "CommonSSoMarfoVersion", true},
      {"Common_SSO_MarfoSchema", "CommonSSOMarfoSchema", true},
  };
  if (!config_.isDictionary()) config_ = platform::Value::dictionary();
  bool taken = false;
  for (const auto& replacement : kReplacements) {
    const platform::Value& value = json[replacement.answerKey];
    // A value that is missing or of the wrong type is passed over, and the setting keeps its
    // earlier value.
    if (replacement.text ? !value.isString() : !value.isNumber()) continue;
    // The server sends this switch as a number, while the defaults hold it as a boolean, so it is
    // converted before it is stored.
    if (std::string_view(replacement.configKey) == "DataReportEnable") {
      config_.set(replacement.configKey, value.asBool());
    } else {
      config_.set(replacement.configKey, value);
    }
    taken = true;
  }
  // An answer with none of the known keys is not saved and so does not move the time stamp.
  if (taken) saveLocalConfig();
  PZDataReport::brqSetEnable(isDataReportEnable());
}

bool ConfigManager::isDataReportEnable() const { return config_["DataReportEnable"].asBool(false); }
