#pragma once
// The outcome of one open API call: 0 in retCode when an answer arrived and was read, 1 when the
// call failed; detailRetCode is the SDK error code; seq the call number. archive()/unarchive()
// give the keyed form (user data is not archived). A plain value type; any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/value.hpp"

struct APIResponse {
  int32_t detailRetCode = 0;
  int32_t retCode = 0;
  int32_t seq = 0;
  std::string errorMsg;
  platform::Value jsonResponse;  // a dictionary, or null
  std::string message;           // the answer's raw text
  platform::Value userData;

  // {"detailRetCode", "retCode", "seq", "errorMsg", "jsonResponse", "message"} in that order.
  platform::Value archive() const;
  static APIResponse unarchive(const platform::Value& archived);
};
