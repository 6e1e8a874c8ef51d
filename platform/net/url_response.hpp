#pragma once
// The head of an HTTP answer as delivered to callers: final URL, status, header fields, the body
// length the server announced and the text encoding it named. A plain value type; any thread.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/http_headers.hpp"

namespace platform {

class URLResponse {
 public:
  URLResponse() = default;
  URLResponse(std::string url, int statusCode, HTTPHeaders headers);

  const std::string& url() const { return url_; }
  int statusCode() const { return statusCode_; }
  const HTTPHeaders& allHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return headers_.value(name); }

  // Content-Length, or -1 when the server did not announce one.
  int64_t expectedContentLength() const { return expectedContentLength_; }
  // The charset parameter of Content-Type exactly as the server wrote it ("GBK", "utf-8"), or
  // nothing when it named none.
  const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }
  // The media type of Content-Type in lower case ("text/html"), or empty.
  const std::string& mimeType() const { return mimeType_; }

 private:
  std::string url_;
  int statusCode_ = 0;
  HTTPHeaders headers_;
  int64_t expectedContentLength_ = -1;
  std::optional<std::string> textEncodingName_;
  std::string mimeType_;
};

}  // namespace platform
