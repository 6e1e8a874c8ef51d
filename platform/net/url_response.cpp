/*
 * Parses an answer's header fields once, at construction, into the announced length, media type
 * and charset that the accessors then return. A field that is missing or malformed leaves its
 * member at the default from the class.
 */
#include "platform/net/url_response.hpp"

#include <cctype>
#include <charconv>

#include "platform/net/http_headers.hpp"

namespace platform {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

URLResponse::URLResponse(std::string url, int statusCode, HTTPHeaders headers)
    : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {
  if (auto length = headers_.value("Content-Length")) {
    std::string_view digits = trimHTTPWhitespace(*length);
    int64_t parsed = -1;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // The whole trimmed value must be one non-negative number that fits: "120" gives 120, while
    // "120x", "-5" or an overflowing value keeps -1.
    if (error == std::errc() && end == digits.data() + digits.size() && parsed >= 0) expectedContentLength_ = parsed;
  }
  if (auto contentType = headers_.value("Content-Type")) {
    std::string_view rest = *contentType;
    size_t semicolon = rest.find(';');
    mimeType_ = lower(trimHTTPWhitespace(rest.substr(0, semicolon)));
    // Each pass moves past one semicolon and finds the next before any continue, so skipped
    // parameters cannot stall the loop. For `Text/HTML; a=1; Charset="GBK"` the type is text/html,
    // a=1 is skipped and GBK is kept without its quotes.
    while (semicolon != std::string_view::npos) {
      rest = rest.substr(semicolon + 1);
      semicolon = rest.find(';');
      std::string_view parameter = trimHTTPWhitespace(rest.substr(0, semicolon));
      size_t equals = parameter.find('=');
      if (equals == std::string_view::npos) continue;
      if (lower(trimHTTPWhitespace(parameter.substr(0, equals))) != "charset") continue;
      std::string_view name = trimHTTPWhitespace(parameter.substr(equals + 1));
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      if (!name.empty()) textEncodingName_ = std::string(name);
      break;
    }
  }
}

}  // namespace platform
