// The open-platform client's reading of server answers over arbitrary bytes: none may crash, a
// result is a dictionary or an array, and every error carries the SDK's error domain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "openplatform/http/corvath_request.hpp"
#include "openplatform/http/pz_open_sdk_error_util.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView bytes(data, size);
  std::optional<platform::Error> error;
  const auto result = CorvathRequest::parseJsonResponse(bytes, error);
  if (result && !result->isDictionary() && !result->isArray()) std::abort();
  if (error && error->domain != kCorvathErrorDomain) std::abort();
  if (result && result->isDictionary()) {
    APIResponse response;
    response.jsonResponse = *result;
    PZOpenSDKErrorUtil::apiResponseConvert(response);
    if (result->contains("ret") && (*result)["ret"].isNumber() &&
        !PZOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(response.detailRetCode)) {
      std::abort();
    }
  }
  (void)CorvathRequest::textOfAnswer(bytes);
  return 0;
}
