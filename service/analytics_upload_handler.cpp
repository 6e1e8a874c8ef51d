/*
 * Turns one posted analytics envelope into entries in the stores it was given and one encoded
 * reply. The decoded body is offered to the crash store, then to the event, speed and user-info
 * logs, and last the command picks a strategy. The first step that returns a reason ends the
 * request with a refusal, and what earlier steps kept stays kept.
 */
#include "service/analytics_upload_handler.hpp"

#include <variant>

#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"
#include "service/analytics_event_log.hpp"
#include "service/analytics_speed_log.hpp"
#include "service/analytics_user_info_log.hpp"
#include "service/analytics_strategy_source.hpp"

namespace {
constexpr int kCrashUploadCommand = 206;
}  // namespace

ServiceAnswer answerAnalyticsUpload(const std::vector<uint8_t>& body, const std::string& clientAddress,
                                    int64_t unixMilliseconds, const std::string& strategySettingsFile,
                                    CrashReportStore* crashes, AnalyticsEventLog* events, AnalyticsSpeedLog* speed,
                                    AnalyticsUserInfoLog* userInfos, const strategy::SpeedMonitorSource& speedTargets) {
  constexpr const char* kRequestKey = "detail";
  const auto decoded = decodeUploadRequest(body, kRequestKey, analyticsDefaultBodyKey());
  if (const auto* why = std::get_if<std::string>(&decoded)) return ServiceAnswer::badRequest(*why);
  const AnaUploadRequest& request = std::get<AnaUploadRequest>(decoded);
  if (request.record.cmd == kCrashUploadCommand) {
    if (!crashes) return ServiceAnswer::notFound("no crash store here");
    if (const auto why = crashes->store(request.body, unixMilliseconds)) return ServiceAnswer::badRequest(*why);
  }
  // The logs read chars where the envelope decoder yields bytes; this one copy serves all three.
  const std::vector<char> moduleBody(request.body.begin(), request.body.end());
  if (events) {
    if (const auto why = events->take(request.record.cmd, moduleBody)) return ServiceAnswer::badRequest(*why);
  }
  if (speed) {
    if (const auto why = speed->take(request.record.cmd, moduleBody)) return ServiceAnswer::badRequest(*why);
  }
  if (userInfos) {
    if (const auto why = userInfos->take(request.record.cmd, moduleBody)) return ServiceAnswer::badRequest(*why);
  }
  AnaUploadReply reply;
  const auto strategy = answerAnalyticsStrategy(request.record.cmd, strategySettingsFile, speedTargets);
  if (const auto* why = std::get_if<std::string>(&strategy)) return ServiceAnswer::badRequest(*why);
  // A command without a strategy matches neither branch, so the default reply goes out with just
  // the address and the time filled in.
  if (const auto* answer = std::get_if<AnaUploadReply>(&strategy)) reply = *answer;
  // These two are set after the strategy is copied in, because that assignment replaces the whole
  // reply and would wipe them.
  reply.gateWayIp = clientAddress;
  reply.serverTime = unixMilliseconds;
  return ServiceAnswer::ok("application/octet-stream",
                           encodeUploadReply(reply, request.requestId, kRequestKey, analyticsDefaultReplyKey()));
}
