#pragma once
// Failures of URL loading: platform::Error values in one domain with the usual negative codes, so
// callers can tell a time-out from a refused connection. Any thread.
#include <string>
#include <string_view>

#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int {
  URLErrorUnknown = -1,
  URLErrorCancelled = -999,
  URLErrorBadURL = -1000,
  URLErrorTimedOut = -1001,
  URLErrorUnsupportedURL = -1002,
  URLErrorCannotFindHost = -1003,
  URLErrorCannotConnectToHost = -1004,
  URLErrorNetworkConnectionLost = -1005,
  URLErrorHTTPTooManyRedirects = -1007,
  URLErrorResourceUnavailable = -1008,
  URLErrorNotConnectedToInternet = -1009,
  URLErrorBadServerResponse = -1011,
  URLErrorCannotDecodeContentData = -1016,
  URLErrorFileDoesNotExist = -1100,
  URLErrorDataLengthExceedsMaximum = -1103,
  URLErrorSecureConnectionFailed = -1200,
  URLErrorServerCertificateUntrusted = -1202,
};

inline Error urlError(int code, std::string description, std::string_view url = {}) {
  Error error{std::string(kURLErrorDomain), code, std::move(description), Value()};
  if (!url.empty()) {
    Value info = Value::dictionary();
    info.set("NSErrorFailingURLStringKey", std::string(url));
    error.userInfo = std::move(info);
  }
  return error;
}

}  // namespace platform
