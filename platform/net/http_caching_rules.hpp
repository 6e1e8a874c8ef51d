#pragma once
// The HTTP caching rules the response cache follows: which answers may be stored, how long a
// stored answer stays fresh, and HTTP dates. Pure functions; any thread.
#include <optional>
#include <string_view>

#include "platform/net/url_request.hpp"
#include "platform/net/url_response.hpp"

namespace platform {

// Seconds since 1970 of an HTTP date (IMF-fixdate, the obsolete RFC 850 form or asctime form).
std::optional<double> parseHTTPDate(std::string_view text);

// The value of one Cache-Control directive ("max-age" -> "60"), an empty text for a directive
// without a value ("no-store"), nothing when absent.
std::optional<std::string> cacheControlDirective(const HTTPHeaders& headers, std::string_view directive);

// A GET answer the cache may keep: a cacheable status, no "no-store" on either side, no
// credentials or Range in the request and no "Vary: *".
bool isStorableResponse(const URLRequest& request, const URLResponse& response);

// Freshness lifetime in seconds: max-age, else Expires minus Date, else a tenth of the time since
// Last-Modified; 0 when the answer demands revalidation ("no-cache").
double freshnessLifetime(const URLResponse& response);

// Age in seconds at `now` of an answer asked for at `requestTime` and received at `responseTime`
// (all seconds since 1970), counting the Date and Age fields the server sent.
double currentAge(const URLResponse& response, double requestTime, double responseTime, double now);

}  // namespace platform
