#pragma once
// Shared pieces of the envelope, transport and handler tests: a body record both ways, and the
// receiving side answering on the loopback server.
#include <memory>
#include <string>

#include "analytics/net/ana_body_protocols.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/net/ns_request_package.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"
#include "platform/net/testing/http_test_server.hpp"

namespace nettest {

// A body of two fields, written and read at tags 0 and 1.
class TestBody : public AnaNSObjTransToVsxBufferProtocol, public AnaLocalObjInitWithKibProtocol {
 public:
  int number = 0;
  std::string text;
  bool writes = true;

  bool setDataToBuffer(common::OutStream& out) const override {
    if (!writes) return false;
    out.write(number, 0);
    out.write(text, 1);
    return true;
  }
  bool initLocalObjWithKibBuffer(common::InStream& in) override {
    in.read(number, 0, true);
    in.read(text, 1, true);
    return true;
  }
};

inline constexpr int kTestReplyCommand = 300;

inline std::shared_ptr<NSRequestPackage> request(int cmd, std::shared_ptr<TestBody> body) {
  return NSRequestPackage::initWithData("app", "1.0", "corvath.mkx.analytics", "1.6.3", cmd, std::move(body));
}

inline std::shared_ptr<TestBody> body(int number, std::string text) {
  auto b = std::make_shared<TestBody>();
  b->number = number;
  b->text = std::move(text);
  return b;
}

inline platform::Data bodyBytes(int number, const std::string& text) {
  common::OutStream out;
  body(number, text)->setDataToBuffer(out);
  const std::vector<char> bytes = out.release();
  return platform::Data(bytes.begin(), bytes.end());
}

// Answers of the loopback server for the failure cases.
inline testsupport::HTTPTestResponse answer(int status, std::string body = {}) {
  testsupport::HTTPTestResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}
inline testsupport::HTTPTestResponse redirectTo(std::string location, int status = 302) {
  testsupport::HTTPTestResponse response = answer(status);
  response.headers = {{"Location", std::move(location)}};
  return response;
}
// A reply that promises 1000 bytes, sends a few and closes the connection.
inline testsupport::HTTPTestResponse cutShort() {
  testsupport::HTTPTestResponse response = answer(200, "short");
  response.headers = {{"Content-Length", "1000"}};
  response.closeConnection = true;
  return response;
}
inline testsupport::HTTPTestResponse silence() {
  testsupport::HTTPTestResponse response;
  response.neverAnswer = true;
  return response;
}

// What the receiving side answers to a posted request: a reply of the test command whose body
// echoes the request body's text, or nothing when the request does not decode.
inline testsupport::HTTPTestResponse echoReply(const testsupport::RecordedHTTPRequest& posted) {
  const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
  const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
  testsupport::HTTPTestResponse response;
  if (const auto* request = std::get_if<AnaUploadRequest>(&decoded)) {
    TestBody received;
    common::InStream in(reinterpret_cast<const char*>(request->body.data()), request->body.size());
    if (!request->body.empty()) received.initLocalObjWithKibBuffer(in);
    AnaUploadReply reply;
    reply.cmd = kTestReplyCommand;
    reply.body = bodyBytes(request->record.cmd, "echo " + received.text);
    reply.gateWayIp = "127.0.0.1";
    reply.serverTime = 1400000000000;
    const platform::Data encoded = encodeUploadReply(reply, request->requestId, "detail", analyticsDefaultReplyKey());
    response.body.assign(encoded.begin(), encoded.end());
  } else {
    response.status = 400;
    response.body = std::get<std::string>(decoded);
  }
  return response;
}

}  // namespace nettest
