#pragma once
// The strategies the analytics server hands out, computed for each query from a JSON settings
// file read afresh (so a test or a user switches the SDK's modules by editing it), or from the
// built-in settings when there is no file: every module on, a 6-hour refresh, upload mode 3.
//
//   {"result": 0,                    the reply's result code (non-zero: a refusal)
//    "modules": [{"key": 1, "uploadUrl": "", "needDetail": true}, ...],
//    "queryInterval": 6, "uploadStrategy": 3, "url": "", "enforceQuery": true, "useServer": true,
//    "encAlg": 1, "zipAlg": 2,
//    "mixedReply": false,            true: the common query is answered with a mixed reply (305)
//                                    holding the common, event and crash strategies
//    "event": {"maxSize": 50, "realDelay": 1, "realMax": 10},
//    "crash": {"isMerge": true, "useAssert": true, "assertUploadTime": 0, "assertUploadCount": 0}}
//
// The keys of bodies are the service's own ("AnalyticsBodyKey", "AnalyticsReplyKey"), so what
// the SDK sends under the handed-out keys still reads here. A file that does not read as such
// JSON is refused with the reason. Any thread.
#include <optional>
#include <string>
#include <variant>

#include "analytics/server/ana_upload_envelope_server.hpp"
#include "analytics/speed/wire/speed_records.hpp"
#include "platform/foundation/value.hpp"

// The reply to a strategy command (200 common, 201 event, 202 crash, 203 speed targets, 204 the
// mixed event and speed strategies), or nothing for another command; a string when the settings
// do not read. The speed targets are the service's own probe targets (analytics_speed_targets).
using AnalyticsStrategyAnswer = std::variant<std::monostate, AnaUploadReply, std::string>;

AnalyticsStrategyAnswer answerAnalyticsStrategy(int command, const std::string& settingsFile,
                                                const strategy::SpeedMonitorSource& speedTargets = {});
