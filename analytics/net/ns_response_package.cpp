/*
 * Turns a decoded reply record into the object form: head fields first, then a body made by the
 * factory registered for the reply's command. When no body can be made the head is still returned,
 * so callers must check sBuffer for null.
 */
#include "analytics/net/ns_response_package.hpp"

#include "analytics/ana_log.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"

std::shared_ptr<NSResponsePackage> NSResponsePackage::withoutBody(const common::ResponsePackage& record) {
  auto reply = std::make_shared<NSResponsePackage>();
  reply->cmd = record.cmd;
  reply->result = static_cast<int8_t>(record.result);
  // Where char is unsigned, a stored -1 would read as 255; the cast to int8_t gives -1 again.
  reply->encryType = static_cast<int8_t>(record.encryType);
  reply->zipType = static_cast<int8_t>(record.zipType);
  reply->serverTime = record.serverTime;
  reply->gateWayIp = record.gateWayIp;
  return reply;
}

std::shared_ptr<NSResponsePackage> NSResponsePackage::initWithKIBModel(const common::ResponsePackage& record) {
  auto reply = withoutBody(record);
  if (record.cmd == 0) return reply;
  const auto factory = AnaProtocolDataRegister::sharedInstance().getResponseObjectType(record.cmd);
  if (!factory) {
    AnaLog::line("ERROR: SDK internal err, not regist response analyze for type " + std::to_string(record.cmd));
    return reply;
  }
  auto body = factory();
  common::InStream in(record.sBuffer.data(), record.sBuffer.size());
  if (!body || !body->initLocalObjWithKibBuffer(in)) {
    AnaLog::line("ERROR: mix data element did not implement protocol AnaLocalObjInitWithKibProtocol");
    return reply;
  }
  // Attached only after parsing succeeded, so a half-filled body is not exposed.
  reply->sBuffer = std::move(body);
  return reply;
}
