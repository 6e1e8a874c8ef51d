/*
 * Answers the questions a cache has to ask of HTTP fields: may this answer be kept, how long is it
 * fresh, and how old is it now. The three rules read directives through cacheControlDirective,
 * dates through parseHTTPDate and counts of seconds through parseSeconds, as each needs.
 * Unreadable text comes back from the parsers as nothing, and the rules turn that into a lifetime
 * of 0 or leave the field out of the age. Nothing is shared between calls.
 */
#include "platform/net/http_caching_rules.hpp"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/net/http_headers.hpp"

namespace platform {

namespace {

// The whole text must be one non-negative whole number, bare or in double quotes: "60" gives 60,
// while an empty text, "60s", "-5" or a number too large for 64 bits gives nothing.
std::optional<double> parseSeconds(std::string_view text) {
  text = trimHTTPWhitespace(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return static_cast<double>(value);
}

}  // namespace

std::optional<double> parseHTTPDate(std::string_view text) {
  std::string copy(trimHTTPWhitespace(text));
  static const char* const kFormats[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"};
  for (const char* format : kFormats) {
    struct tm parts;
    // strptime sets only the parts its format names, so the rest must start at zero.
    std::memset(&parts, 0, sizeof parts);
    const char* end = strptime(copy.c_str(), format, &parts);
    // A format counts only if it used up the whole text. timegm reads the parts as UTC, whatever
    // the local time zone: "Thu, 01 Jan 1970 00:01:00 GMT" gives 60.
    if (end && *end == '\0') return static_cast<double>(timegm(&parts));
  }
  return std::nullopt;
}

// Walks the comma-separated items of the matching lines in order, and the first match wins. With
// "no-cache, max-age=60", asking for "max-age" skips the first item and returns "60".
std::optional<std::string> cacheControlDirective(const HTTPHeaders& headers, std::string_view directive) {
  for (const auto& [name, value] : headers.fields()) {
    if (!equalsIgnoringASCIICase(name, "Cache-Control") && !equalsIgnoringASCIICase(name, "Pragma")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = trimHTTPWhitespace(rest.substr(0, comma));
      // Moves past the item before it is examined, so the continue below cannot loop on the same
      // one.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      size_t equals = item.find('=');
      std::string_view key = trimHTTPWhitespace(item.substr(0, equals));
      if (!equalsIgnoringASCIICase(key, directive)) continue;
      if (equals == std::string_view::npos) return std::string();
      return std::string(trimHTTPWhitespace(item.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

bool isStorableResponse(const URLRequest& request, const URLResponse& response) {
  if (request.effectiveMethod() != "GET") return false;
  switch (response.statusCode()) {
    case 200: case 203: case 300: case 301: break;
    default: return false;
  }
  // The test is for presence: a directive without a value returns an empty text, which still
  // counts as found.
  if (cacheControlDirective(request.allHTTPHeaderFields(), "no-store")) return false;
  if (cacheControlDirective(response.allHeaderFields(), "no-store")) return false;
  if (request.allHTTPHeaderFields().contains("Authorization")) return false;
  if (request.allHTTPHeaderFields().contains("Range")) return false;
  if (auto vary = response.valueForHTTPHeaderField("Vary"); vary && trimHTTPWhitespace(*vary) == "*") return false;
  return true;
}

double freshnessLifetime(const URLResponse& response) {
  const HTTPHeaders& headers = response.allHeaderFields();
  if (cacheControlDirective(headers, "no-cache")) return 0;
  // A max-age that cannot be read gives 0 and does not fall back to Expires.
  if (auto maxAge = cacheControlDirective(headers, "max-age")) return parseSeconds(*maxAge).value_or(0);
  std::optional<double> date;
  if (auto text = headers.value("Date")) date = parseHTTPDate(*text);
  if (auto expires = headers.value("Expires")) {
    auto expiry = parseHTTPDate(*expires);
    if (!expiry || !date) return 0;  // an unreadable Expires means "already expired"
    // Measured against the server's own Date, so a local clock that is off does not change the
    // lifetime.
    return std::max(0.0, *expiry - *date);
  }
  if (auto modified = headers.value("Last-Modified")) {
    auto lastModified = parseHTTPDate(*modified);
    // With Date ten days (864000 s) after Last-Modified, the answer stays fresh for one day (86400
    // s).
    if (lastModified && date && *date > *lastModified) return (*date - *lastModified) / 10.0;
  }
  return 0;
}

// Takes the larger of two estimates of the age on arrival and adds the time kept since. With Date
// 1000, Age 10, request at 1002, response at 1005 and now 1065: max(5, 10 + 3) + 60 = 73.
double currentAge(const URLResponse& response, double requestTime, double responseTime, double now) {
  double apparentAge = 0;
  if (auto text = response.valueForHTTPHeaderField("Date")) {
    if (auto date = parseHTTPDate(*text)) apparentAge = std::max(0.0, responseTime - *date);
  }
  double ageValue = 0;
  if (auto text = response.valueForHTTPHeaderField("Age")) ageValue = parseSeconds(*text).value_or(0);
  const double responseDelay = std::max(0.0, responseTime - requestTime);
  const double correctedInitialAge = std::max(apparentAge, ageValue + responseDelay);
  // A clock set back since the answer came adds nothing, rather than making it younger.
  return correctedInitialAge + std::max(0.0, now - responseTime);
}

}  // namespace platform
