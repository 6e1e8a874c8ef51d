#include "service/analytics_upload_handler.hpp"

#include <variant>

#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"

ServiceAnswer answerAnalyticsUpload(const std::vector<uint8_t>& body, const std::string& clientAddress,
                                    int64_t unixMilliseconds) {
  constexpr const char* kRequestKey = "detail";
  const auto decoded = decodeUploadRequest(body, kRequestKey, analyticsDefaultBodyKey());
  if (const auto* why = std::get_if<std::string>(&decoded)) return ServiceAnswer::badRequest(*why);
  const AnaUploadRequest& request = std::get<AnaUploadRequest>(decoded);
  AnaUploadReply reply;
  reply.gateWayIp = clientAddress;
  reply.serverTime = unixMilliseconds;
  return ServiceAnswer::ok("application/octet-stream",
                           encodeUploadReply(reply, request.requestId, kRequestKey, analyticsDefaultReplyKey()));
}
