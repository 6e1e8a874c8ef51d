// Arbitrary bytes as the fields of an answer and of its request, one "Name: value" a line (a line
// starting with '>' belongs to the request); the first byte picks the status. The caching rules
// read them: dates parse to finite times that print and parse back, freshness and age are never
// negative nor NaN, and nothing the request or answer forbids is stored.
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/net/http_caching_rules.hpp"

namespace {

constexpr int kStatuses[] = {200, 203, 300, 301, 302, 304, 404, 500};
constexpr double kRequestTime = 1700000000, kResponseTime = kRequestTime + 2, kNow = kRequestTime + 90;

void checkDate(std::string_view text) {
  const auto parsed = platform::parseHTTPDate(text);
  if (!parsed) return;
  if (!std::isfinite(*parsed)) std::abort();
  // Within the years a four-digit field can hold, the IMF form of the time reads back the same.
  const time_t seconds = static_cast<time_t>(*parsed);
  struct tm parts;
  if (gmtime_r(&seconds, &parts) == nullptr || parts.tm_year < 0 || parts.tm_year > 9999 - 1900) return;
  char printed[64];
  if (strftime(printed, sizeof printed, "%a, %d %b %Y %H:%M:%S GMT", &parts) == 0) std::abort();
  const auto again = platform::parseHTTPDate(printed);
  if (!again || *again != *parsed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  platform::URLRequest request("http://127.0.0.1/cached");
  platform::HTTPHeaders fields;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(at, end - at);
    at = end + 1;
    const bool forRequest = !line.empty() && line.front() == '>';
    if (forRequest) line.remove_prefix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      checkDate(line);
      continue;
    }
    const std::string_view name = platform::trimHTTPWhitespace(line.substr(0, colon));
    const std::string_view value = platform::trimHTTPWhitespace(line.substr(colon + 1));
    checkDate(value);
    if (forRequest) {
      request.setValue(value, name);
    } else {
      fields.add(name, value);
    }
  }
  const platform::URLResponse response("http://127.0.0.1/cached", status, fields);

  const double lifetime = platform::freshnessLifetime(response);
  if (!(lifetime >= 0) || !std::isfinite(lifetime)) std::abort();
  if (platform::cacheControlDirective(fields, "no-cache") && lifetime != 0) std::abort();
  const double age = platform::currentAge(response, kRequestTime, kResponseTime, kNow);
  if (!(age >= kNow - kResponseTime) || !std::isfinite(age)) std::abort();

  if (platform::isStorableResponse(request, response)) {
    if (platform::cacheControlDirective(fields, "no-store")) std::abort();
    if (platform::cacheControlDirective(request.allHTTPHeaderFields(), "no-store")) std::abort();
    if (request.valueForHTTPHeaderField("Authorization")) std::abort();
  }
  return 0;
}
