#pragma once
// One HTTP request as a caller describes it: URL, method, header fields, body, cache policy and
// time-out. Requests go out with exactly the header fields given here: the layer adds only what
// HTTP framing needs (Host, Content-Length) and, when the cache revalidates a stored answer, its
// conditional fields. A plain value type; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/net/http_headers.hpp"

namespace platform {

// How a request uses the shared response cache.
enum class URLRequestCachePolicy : int {
  UseProtocolCachePolicy = 0,        // a fresh stored answer is used; a stale one is revalidated
  ReloadIgnoringLocalCacheData = 1,  // always asks the server (the answer may still be stored)
  ReturnCacheDataElseLoad = 2,       // any stored answer, however old; else the network
  ReturnCacheDataDontLoad = 3,       // only a stored answer; without one the request fails
};

inline constexpr double kDefaultRequestTimeoutSeconds = 60.0;

class URLRequest {
 public:
  URLRequest() = default;
  explicit URLRequest(std::string url, URLRequestCachePolicy policy = URLRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutSeconds = kDefaultRequestTimeoutSeconds)
      : url_(std::move(url)), cachePolicy_(policy), timeoutSeconds_(timeoutSeconds) {}

  const std::string& url() const { return url_; }
  void setURL(std::string url) { url_ = std::move(url); }

  // "GET" unless set; a request with a body and no method set goes out as "POST".
  const std::string& httpMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = std::move(method); }

  const std::optional<Data>& httpBody() const { return body_; }
  void setHTTPBody(std::optional<Data> body) { body_ = std::move(body); }

  const HTTPHeaders& allHTTPHeaderFields() const { return headers_; }
  void setValue(std::string_view value, std::string_view headerName) { headers_.set(headerName, value); }
  void addValue(std::string_view value, std::string_view headerName) { headers_.add(headerName, value); }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const { return headers_.value(name); }
  void removeHTTPHeaderField(std::string_view name) { headers_.remove(name); }

  URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

  // Silence allowed, in seconds, before the request fails as timed out: while connecting, and
  // between any two signs of progress afterwards.
  double timeoutInterval() const { return timeoutSeconds_; }
  void setTimeoutInterval(double seconds) { timeoutSeconds_ = seconds; }

  // Redirects are offered to the caller and never followed on their own; a request that asks for
  // it here is led on by the default delegate and by synchronous loading.
  bool followsRedirects() const { return followsRedirects_; }
  void setFollowsRedirects(bool follow) { followsRedirects_ = follow; }

  // The method that goes out: the one set, else POST with a body and GET without.
  std::string effectiveMethod() const;

 private:
  std::string url_;
  std::string method_;
  std::optional<Data> body_;
  HTTPHeaders headers_;
  URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
  double timeoutSeconds_ = kDefaultRequestTimeoutSeconds;
  bool followsRedirects_ = false;
};

}  // namespace platform
