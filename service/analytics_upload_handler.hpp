#pragma once
// "analytics/upload": the analytics SDK's posted envelopes. The request is read as the SDK's
// server reads it (the kib packet, the request record under "detail", its body deciphered and
// decompressed) and answered with a reply record that carries the client's address and the
// server's time; crash uploads (command 206) are kept in the crash store first (without a store
// they are refused with 404). The strategy queries (commands 200, 201, 202, 204) get their
// strategy from the strategy settings file (analytics_strategy_source), the speed query (203) the service's
// probe targets, other requests result 0
// and no body. A request that does not read, settings that do not, or a crash upload whose body
// is no list of reports are refused with 400 and the reason.
//
// Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "analytics/speed/wire/speed_records.hpp"
#include "service/crash_report_store.hpp"
#include "service/service_answer.hpp"

class AnalyticsEventLog;
class AnalyticsSpeedLog;
class AnalyticsUserInfoLog;

// Event uploads (commands 11 and 207) go into `events`, the speed part of mixed uploads into
// `speed` and user-info uploads (command 110) into `userInfos` when they are given; a body that
// does not read is refused with 400. The speed strategy (203, and in 204) names `speedTargets`.
ServiceAnswer answerAnalyticsUpload(const std::vector<uint8_t>& body, const std::string& clientAddress,
                                    int64_t unixMilliseconds, const std::string& strategySettingsFile = {},
                                    CrashReportStore* crashes = nullptr, AnalyticsEventLog* events = nullptr,
                                    AnalyticsSpeedLog* speed = nullptr, AnalyticsUserInfoLog* userInfos = nullptr,
                                    const strategy::SpeedMonitorSource& speedTargets = {});
