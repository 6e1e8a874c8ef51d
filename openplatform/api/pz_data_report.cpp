/*
 * Two separate paths leave from here. Usage counters pass a kind filter and a check that the
 * action is a string, become a parameter set, and go out as a GET whose answer nobody receives.
 * Analytics calls go to BRQ4XN: the brq entries for start, API use and account first ask
 * ConfigManager whether reporting is enabled, while the js_ entries forward without asking.
 * Nothing is stored here between calls.
 */
#include "openplatform/api/pz_data_report.hpp"

#include "openplatform/api/config_manager.hpp"
#include "openplatform/api/open_platform_servers.hpp"
#include "openplatform/http/corvath_request.hpp"
#include "openplatform/lightstats/brq4xn.hpp"
#include "openplatform/lightstats/brq4xn_config.hpp"
#include "platform/foundation/string_format.hpp"

bool PZDataReport::reportData(int kind, const platform::Value& action, const std::optional<std::string>& appid,
                              const std::optional<std::string>& ver) {
  // Only kind 0 is sent. Other kinds return true with nothing sent, so true does not prove that a
  // report went out.
  if (kind != 0) return true;
  return reportZovoveData(action, appid, ver);
}

bool PZDataReport::reportDataWithTime(int kind, const platform::Value& action, const std::optional<std::string>& appid,
                                      double timeInterval, const std::optional<std::string>& ver) {
  if (kind != 0) return true;
  return reportZovoveDataWithTime(action, appid, timeInterval, ver);
}

// Without an appid the set stays empty, and the callers still pass it to http. A missing ver
// becomes kDefaultVersion, and "elt" appears only for timed reports.
CorvathParams PZDataReport::reportParams(const std::string& action, const std::optional<std::string>& appid,
                                         const std::optional<double>& timeInterval,
                                         const std::optional<std::string>& ver) {
  CorvathParams params;
  if (!appid) return params;
  params.set("strValue", *appid);
  params.set("nValue", action);
  params.set("qver", ver.value_or(std::string(kDefaultVersion)));
  // The cast drops the fraction: an interval of 2.9 is sent as "2".
  if (timeInterval) params.set("elt", platform::stringWithFormat("%d", {int64_t(*timeInterval)}));
  params.set("tag", std::string("0"));
  return params;
}

bool PZDataReport::reportZovoveData(const platform::Value& action, const std::optional<std::string>& appid,
                                    const std::optional<std::string>& ver) {
  // A non-string action is the one case that returns false; true means only that the report was
  // handed to http.
  if (!action.isString()) return false;
  http(reportParams(action.asString(), appid, std::nullopt, ver));
  return true;
}

bool PZDataReport::reportZovoveDataWithTime(const platform::Value& action, const std::optional<std::string>& appid,
                                            double timeInterval, const std::optional<std::string>& ver) {
  if (!action.isString()) return false;
  http(reportParams(action.asString(), appid, timeInterval, ver));
  return true;
}

void PZDataReport::http(const CorvathParams& params) {
  const std::string url = openPlatformURL(kOpenPlatformDataReportServerSetting, kReportPath);
  // Without a report URL the report is dropped silently, and the callers still return true.
  if (url.empty()) return;
  CorvathRequest::getRequestWithParams(params, "GET", {}, url)->connect();
}

void PZDataReport::brqStart(const std::string& appid) {
  if (ConfigManager::GetInstance().isDataReportEnable()) start4KXConnect(appid);
}

void PZDataReport::start4KXConnect(const std::string& appid) { BRQ4XN::start4KXConnect(appid); }

// Sets the flag of BRQ4XN's own configuration. The switch that brqStart and brqSetAccount read
// belongs to ConfigManager and is not changed here.
void PZDataReport::brqSetEnable(bool enable) { BRQ4XNConfig::getInstance().statEnable = enable; }

void PZDataReport::brqReportApi(const std::string& apiName) {
  // The configuration update is asked for before the switch is read; brqStart and brqSetAccount
  // use the switch as it stands.
  ConfigManager::GetInstance().updateConfig();
  if (ConfigManager::GetInstance().isDataReportEnable()) {
    BRQ4XN::trackCustomEvent("requireApi", platform::Value::array({apiName}));
  }
}

void PZDataReport::brqSetAccount(const std::string& account) {
  if (ConfigManager::GetInstance().isDataReportEnable()) BRQ4XN::reportKX(account);
}

// Unlike brqReportApi, the script chooses the event id, and the event is forwarded whatever the
// switch says.
void PZDataReport::js_brqReportApi(const std::string& eventId, const std::string& argument) {
  ConfigManager::GetInstance().updateConfig();
  BRQ4XN::trackCustomEvent(eventId, platform::Value::array({argument}));
}

void PZDataReport::js_brqSetAccount(const std::string& account) { BRQ4XN::reportKX(account); }

void PZDataReport::js_trackCustomKVEvent(const std::string& eventId, const platform::Value& props) {
  BRQ4XN::trackCustomKeyValueEvent(eventId, props);
}

void PZDataReport::js_trackCustomBeginKVEvent(const std::string& eventId, const platform::Value& props) {
  BRQ4XN::trackCustomKeyValueEventBegin(eventId, props);
}

void PZDataReport::js_trackCustomEndKVEvent(const std::string& eventId, const platform::Value& props) {
  BRQ4XN::trackCustomKeyValueEventEnd(eventId, props);
}
