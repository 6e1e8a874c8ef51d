#pragma once
// The request that follows a redirect answer, as browsers form it. Any thread.
#include <optional>
#include <string>

#include "platform/net/url_request.hpp"
#include "platform/net/url_response.hpp"

namespace platform::detail {

bool isRedirectStatus(int statusCode);

// `location` resolved against `base`; nothing when it is no http(s) URL.
std::optional<std::string> resolveURL(const std::string& base, const std::string& location);

// The request a redirect leads to: the same request at the new URL, except that 301, 302 and 303
// turn a POST (or any method but GET and HEAD) into a GET without body, and that credentials
// (Authorization, Proxy-Authorization, Cookie) are dropped when the origin (scheme, host, port)
// changes. Nothing when the answer names no usable Location, or when it leads from https to
// plain http.
std::optional<URLRequest> redirectedRequest(const URLRequest& current, const URLResponse& redirect);

}  // namespace platform::detail
