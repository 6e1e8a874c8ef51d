#pragma once
// The open-platform SDK's usage reports: counters of user steps sent by HTTP GET to
// "report/report" of the report host (fire and forget), and the light analytics calls switched
// by the configuration's data-report switch. Also the script's object "sdk_reportUtils".
//
// Main thread only.
#include <optional>
#include <string>

#include "openplatform/http/corvath_params.hpp"
#include "platform/foundation/value.hpp"

struct PZDataReport {
  static constexpr std::string_view kDefaultVersion = "ios.SDK.1.8";
  static constexpr std::string_view kReportPath = "report/report";

  static bool reportData(int kind, const platform::Value& action, const std::optional<std::string>& appid,
                         const std::optional<std::string>& ver);
  static bool reportDataWithTime(int kind, const platform::Value& action, const std::optional<std::string>& appid,
                                 double timeInterval, const std::optional<std::string>& ver);
  static bool reportZovoveData(const platform::Value& action, const std::optional<std::string>& appid,
                               const std::optional<std::string>& ver);
  static bool reportZovoveDataWithTime(const platform::Value& action, const std::optional<std::string>& appid,
                                       double timeInterval, const std::optional<std::string>& ver);
  // The parameters a report carries (ending at the first missing value).
  static CorvathParams reportParams(const std::string& action, const std::optional<std::string>& appid,
                                    const std::optional<double>& timeInterval, const std::optional<std::string>& ver);
  static void http(const CorvathParams& params);

  static void brqStart(const std::string& appid);
  static void start4KXConnect(const std::string& appid);
  static void brqSetEnable(bool enable);
  static void brqReportApi(const std::string& apiName);
  static void brqSetAccount(const std::string& account);

  // Script entries.
  static bool js_reportData() { return true; }
  static bool js_reportDataWithTime() { return true; }
  static void js_brqStart(const std::string& appid) { start4KXConnect(appid); }
  static void js_brqSetEnable(bool enable) { brqSetEnable(enable); }
  static void js_brqReportApi(const std::string& eventId, const std::string& argument);
  static void js_brqSetAccount(const std::string& account);
  static void js_trackCustomKVEvent(const std::string& eventId, const platform::Value& props);
  static void js_trackCustomBeginKVEvent(const std::string& eventId, const platform::Value& props);
  static void js_trackCustomEndKVEvent(const std::string& eventId, const platform::Value& props);
  static void js_reportError() {}
};
