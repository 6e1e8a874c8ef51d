/*
 * Maps server codes and URL-loading errors onto the SDK's own codes, each with a Chinese message.
 * The converters choose a code and pass it to openSDKErrorWithCode(), which adds the text and
 * builds a dictionary with "ret" and "msg". apiResponse() carries such a dictionary over into an
 * APIResponse, and apiResponseConvert() does so for a server answer already held in one.
 */
#include "openplatform/http/pz_open_sdk_error_util.hpp"

#include "platform/net/url_error.hpp"

platform::Value PZOpenSDKErrorUtil::openSDKErrorWithCode(int64_t code, const platform::Value& extraInfo) {
  auto text = openSDKErrorMsgForErrorCode(code);
  // A code without a text, such as 42, is replaced by the unknown error, number included. That
  // code must keep a text in the table, since *text is read below.
  if (!text) {
    code = PZOpenSDKErrorUnknown;
    text = openSDKErrorMsgForErrorCode(code);
  }
  platform::Value error = platform::Value::dictionary({{"ret", code}, {"msg", *text}});
  if (!extraInfo.isNull()) error.set(std::string(kPZOpenSDKErrorExtraInfoKey), extraInfo);
  return error;
}

platform::Value PZOpenSDKErrorUtil::openSDKErrorWithCommonServerCode(int64_t serverCode,
                                                                     const platform::Value& extraInfo) {
  // The parameter error is the fallback for any server code not listed: 100025 asks for a new
  // login, 100031 denies the operation, and 100022 stays a parameter error.
  int32_t code = PZOpenSDKErrorParam;
  if (serverCode == 0) {
    code = PZOpenSDKErrorSuccess;
  } else if (serverCode == 100014 || serverCode == 100015 || (serverCode >= 100023 && serverCode <= 100027) ||
             serverCode == 100030) {
    code = PZOpenSDKErrorReLogin;
  } else if (serverCode == 100031) {
    code = PZOpenSDKErrorOperationDeny;
  }
  return openSDKErrorWithCode(code, extraInfo);
}

platform::Value PZOpenSDKErrorUtil::openSDKErrorFromOSError(const platform::Error& error) {
  // The number has a known meaning only within the URL-loading domain, so errors of other domains
  // become unknown.
  const int32_t code = error.domain == platform::kURLErrorDomain ? filterURLErrorCode(error.code) : PZOpenSDKErrorUnknown;
  return openSDKErrorWithCode(code, error.userInfo);
}

std::optional<std::string> PZOpenSDKErrorUtil::openSDKErrorMsgForErrorCode(int64_t code) {
  // The texts cover 0 to 13 plus the two outliers 65536 and -2; a new SDK code needs an entry here
  // or it is reported as unknown.
  switch (code) {
    case 0: return "操作成功";
    case 1: return "未知错误";
    case 2: return "用户取消";
    case 3: return "请重新登录";
    case 4: return "应用没有操作权限";
    case 5: return "网络异常或没有网络";
    case 6: return "URL格式或协议错误";
    case 7: return "解析数据出错";
    case 8: return "传入参数有误";
    case 9: return "连接超时";
    case 10: return "安全问题";
    case 11: return "文件读写错误";
    case 12: return "服务器端错误";
    case 13: return "页面错误";
    case 65536: return "设置头像图片过大, 需要小于(3264 * 2448)";
    case -2: return "不支持的接口";
    default: return std::nullopt;
  }
}

// The groups do not overlap, so their order does not matter. For example -1009 gives the network
// error, -1001 the timeout and -999 falls through to unknown.
int32_t PZOpenSDKErrorUtil::filterURLErrorCode(int64_t c) {
  if ((c >= -3007 && c <= -3000) || (c >= -1103 && c <= -1100) || c == -1021 || c == -1008) return PZOpenSDKErrorIO;
  if (c == -2000 || (c >= -1206 && c <= -1200) || c == -1013 || c == -1012) return PZOpenSDKErrorSecurity;
  if ((c >= -1020 && c <= -1018) || c == -1009 || (c >= -1006 && c <= -1003)) return PZOpenSDKErrorNetwork;
  if (c >= -1017 && c <= -1015) return PZOpenSDKErrorDataParse;
  if (c == -1014 || c == -1011 || c == -1010 || c == -1007) return PZOpenSDKErrorServer;
  if (c == -1002 || c == -1000) return PZOpenSDKErrorURL;
  if (c == -1001) return PZOpenSDKErrorConnTimeout;
  return PZOpenSDKErrorUnknown;
}

std::optional<APIResponse> PZOpenSDKErrorUtil::apiResponse(const platform::Value& error) {
  if (!error.isDictionary()) return std::nullopt;
  APIResponse response;
  // Without a numeric "ret" the message is not read either. retCode keeps its default in both
  // cases.
  if (error["ret"].isNumber()) {
    response.detailRetCode = int32_t(error["ret"].asInt());
    response.errorMsg = error["msg"].asString();
  } else {
    response.detailRetCode = PZOpenSDKErrorUnknown;
    response.errorMsg = "未知错误";
  }
  return response;
}

APIResponse PZOpenSDKErrorUtil::apiResponseFromErrorCode(int64_t code) {
  // The dereference holds because openSDKErrorWithCode() returns a dictionary for every code.
  return *apiResponse(openSDKErrorWithCode(code));
}

// Replaces the detail code and message by those for the server's "ret": 100030 becomes the
// new-login error. retCode and the JSON stay as they were, and without a numeric "ret" nothing
// changes.
void PZOpenSDKErrorUtil::apiResponseConvert(APIResponse& response) {
  const platform::Value& ret = response.jsonResponse["ret"];
  if (!response.jsonResponse.isDictionary() || !ret.isNumber()) return;
  const auto error = openSDKErrorWithCommonServerCode(ret.asInt());
  response.detailRetCode = int32_t(error["ret"].asInt());
  response.errorMsg = error["msg"].asString();
}
