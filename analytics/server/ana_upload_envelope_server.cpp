/*
 * Turns posted upload bytes into a request and a reply into bytes to send back. Decoding unpacks
 * the packet, copies out the record's buffer, deciphers it, then decompresses it; encoding runs
 * the same layers the other way round, compress first and encipher second. The two functions share
 * no state, and the caller carries the request id from the decoded request into the reply.
 */
#include "analytics/server/ana_upload_envelope_server.hpp"

#include <exception>

#include "analytics/ana_encrypt_util.hpp"
#include "analytics/ana_zip_util.hpp"
#include "core/serialization/analyticskib.hpp"

// Each failure returns its own text, so a caller can tell a bad packet from a bad body. The
// request's record keeps its coded buffer; only the separate body is decoded.
AnaUploadDecodeResult decodeUploadRequest(platform::ByteView posted, const std::string& requestKey,
                                          const std::string& bodyKey) {
  AnaUploadRequest request;
  try {
    analyticskib::UniPacket packet;
    packet.decode(reinterpret_cast<const char*>(posted.data()), posted.size());
    packet.get(requestKey, request.record);
    request.requestId = packet.requestId;
    request.servantName = packet.servantName;
    request.funcName = packet.funcName;
  } catch (const std::exception& exception) {
    return std::string("malformed request packet: ") + exception.what();
  }
  const std::vector<char>& raw = request.record.sBuffer;
  platform::Data body(raw.begin(), raw.end());
  if (body.empty()) {
    // An empty body must carry 0 for both types; a non-zero mark claims coding that no bytes can
    // bear out.
    if (request.record.encryType != 0 || request.record.zipType != 0) return std::string("empty body marked as coded");
    request.body = std::move(body);
    return request;
  }
  // Deciphering comes before decompressing because the sender compressed first. In a request 0
  // means the layer is absent, whereas an uncoded reply is marked -1.
  if (request.record.encryType != 0) {
    const auto cipher = AnaEncryptUtil::getEncrypt(request.record.encryType);
    if (!cipher) return std::string("unknown cipher");
    auto plain = cipher->decrypt(body, bodyKey);
    if (!plain) return std::string("body does not decipher");
    body = std::move(*plain);
  }
  if (request.record.zipType != 0) {
    const auto zip = AnaZipUtil::getAnaZipUtil(request.record.zipType);
    if (!zip) return std::string("unknown compression");
    auto inflated = zip->unzip(body);
    if (!inflated) return std::string("body does not decompress");
    body = std::move(*inflated);
  }
  request.body = std::move(body);
  return request;
}

platform::Data encodeUploadReply(const AnaUploadReply& reply, int requestId, const std::string& requestKey,
                                 const std::string& replyKey) {
  common::ResponsePackage record;
  record.result = reply.result;
  record.cmd = reply.cmd;
  record.gateWayIp = reply.gateWayIp;
  record.serverTime = reply.serverTime;
  platform::Data body = reply.body;
  // An empty body skips both layers even when encodeBody is true, so it goes out marked -1 and -1.
  if (reply.encodeBody && !body.empty()) {
    body = AnaZipUtil::getAnaZipUtil(AnaZipUtil::kZipAlgGzip)->zip(body).value_or(platform::Data());
    body = AnaEncryptUtil::getEncrypt(AnaEncryptUtil::kEncAlgDES)->encrypt(body, replyKey).value_or(platform::Data());
    record.encryType = AnaEncryptUtil::kEncAlgDES;
    record.zipType = AnaZipUtil::kZipAlgGzip;
  } else {
    record.encryType = -1;
    record.zipType = -1;
  }
  record.sBuffer.assign(body.begin(), body.end());
  analyticskib::UniPacket packet;
  packet.version = 2;
  packet.requestId = requestId;
  packet.servantName = "upload";
  packet.funcName = "access";
  packet.put(requestKey, record);
  std::string encoded;
  packet.encode(encoded);
  return platform::Data(encoded.begin(), encoded.end());
}
