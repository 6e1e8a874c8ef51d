#pragma once
// The SDK's error codes and texts, and the mapping of server "ret" codes and URL-loading errors
// onto them. An SDK error is a dictionary {"ret": code, "msg": text, "PZOpenSDKErrorExtraInfoKey":
// extra}. Any thread.
#include <optional>
#include <string>

#include "openplatform/http/api_response.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

inline constexpr std::string_view kPZOpenSDKErrorExtraInfoKey = "PZOpenSDKErrorExtraInfoKey";

enum PZOpenSDKErrorCode : int32_t {
  PZOpenSDKErrorSuccess = 0,
  PZOpenSDKErrorUnknown = 1,
  PZOpenSDKErrorUserCancel = 2,
  PZOpenSDKErrorReLogin = 3,
  PZOpenSDKErrorOperationDeny = 4,
  PZOpenSDKErrorNetwork = 5,
  PZOpenSDKErrorURL = 6,
  PZOpenSDKErrorDataParse = 7,
  PZOpenSDKErrorParam = 8,
  PZOpenSDKErrorConnTimeout = 9,
  PZOpenSDKErrorSecurity = 10,
  PZOpenSDKErrorIO = 11,
  PZOpenSDKErrorServer = 12,
  PZOpenSDKErrorPage = 13,
  PZOpenSDKErrorHeadPictureTooLarge = 65536,
  PZOpenSDKErrorUnsupportedAPI = -2,
};

struct PZOpenSDKErrorUtil {
  static platform::Value openSDKErrorWithCode(int64_t code, const platform::Value& extraInfo = {});
  static platform::Value openSDKErrorWithCommonServerCode(int64_t serverCode, const platform::Value& extraInfo = {});
  static platform::Value openSDKErrorFromOSError(const platform::Error& error);
  static std::optional<std::string> openSDKErrorMsgForErrorCode(int64_t code);
  static int32_t filterURLErrorCode(int64_t urlErrorCode);
  // Null when `error` is not a dictionary.
  static std::optional<APIResponse> apiResponse(const platform::Value& error);
  static APIResponse apiResponseFromErrorCode(int64_t code);
  static void apiResponseConvert(APIResponse& response);
};
