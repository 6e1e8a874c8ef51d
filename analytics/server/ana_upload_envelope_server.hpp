#pragma once
// The receiving side of the upload envelope: reading a posted request (the kib packet, the
// request record under its key, the body deciphered and decompressed as the record says) and
// building the reply bytes (the reply record under the same key, its body compressed and
// enciphered unless told otherwise). Bad input gives an error text, never a crash. Stateless;
// any thread.
#include <optional>
#include <string>
#include <variant>

#include "analytics/net/common_packages.hpp"
#include "platform/foundation/data.hpp"

struct AnaUploadRequest {
  int requestId = 0;
  std::string servantName;
  std::string funcName;
  common::RequestPackage record;  // its sBuffer as it came
  platform::Data body;            // the module body, deciphered and decompressed
};

// Either the request or why it could not be read.
using AnaUploadDecodeResult = std::variant<AnaUploadRequest, std::string>;

// `bodyKey` deciphers bodies (the SDK's default body key unless the server handed out another).
AnaUploadDecodeResult decodeUploadRequest(platform::ByteView posted, const std::string& requestKey,
                                          const std::string& bodyKey);

struct AnaUploadReply {
  char result = 0;
  int cmd = 0;
  platform::Data body;  // the reply body's record bytes, before coding
  std::string gateWayIp;
  long long serverTime = 0;
  bool encodeBody = true;  // false: sent as it is, marked -1 / -1
};

// The reply bytes for a request id, under `requestKey`, enciphered with `replyKey`.
platform::Data encodeUploadReply(const AnaUploadReply& reply, int requestId, const std::string& requestKey,
                                 const std::string& replyKey);
