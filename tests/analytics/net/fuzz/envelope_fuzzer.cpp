// Feeds arbitrary bytes to both sides of the upload envelope: the SDK unwrapping a reply and the
// receiving side reading a request. Nothing may crash; what the receiving side accepts must
// survive being answered.
#include <cstddef>
#include <cstdint>

#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView bytes(data, size);
  AnaKibWrapHelper wrapper;
  platform::Error error;
  wrapper.createRspData(bytes, "detail", "hQ3)vN+j", &error);
  const auto decoded = decodeUploadRequest(bytes, "detail", "p%Ye9~Wz");
  if (const auto* request = std::get_if<AnaUploadRequest>(&decoded)) {
    AnaUploadReply reply;
    reply.cmd = request->record.cmd;
    reply.body = request->body;
    encodeUploadReply(reply, request->requestId, "detail", "hQ3)vN+j");
  }
  return 0;
}
