/*
 * Builds the follow-up request for an HTTP redirect by resolving the Location field with libcurl's
 * URL parser and editing a copy of the request that was answered. redirectedRequest drives the
 * rest: it checks the status, resolves the target, compares the two origins and then strips what
 * must not travel on. The helpers report failure as an empty optional and redirectedRequest passes
 * that on, so the caller gets a whole request or none.
 */
#include "platform/net/redirect_request.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <string_view>

namespace platform::detail {

bool isRedirectStatus(int statusCode) {
  return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

std::optional<std::string> resolveURL(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  // Setting a second URL on the same handle makes libcurl resolve it against the first, so the
  // base has to go in before the location. With a base path of /a/b, the location c gives /a/c.
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  std::string schemeText(scheme);
  curl_free(scheme);
  // libcurl also parses schemes such as ftp and file, so a successful parse alone is not enough.
  if (schemeText != "http" && schemeText != "https") return std::nullopt;
  char* full = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return std::nullopt;
  std::string result(full);
  curl_free(full);
  return result;
}

namespace {

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> part(const URLHandle& url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string result(text);
  curl_free(text);
  // Lower case lets Origin's plain string comparison ignore case in the scheme and host.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Scheme, host and port (a missing port is the scheme's own), lower case.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& text) {
  URLHandle url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = part(url, CURLUPART_SCHEME);
  auto host = part(url, CURLUPART_HOST);
  // With this flag libcurl supplies the scheme's port when the URL names none, so an https URL
  // with 443 written out has the same origin as one without.
  auto port = part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{*scheme, *host, *port};
}

constexpr std::string_view kCredentialFields[] = {"Authorization", "Proxy-Authorization", "Cookie"};

}  // namespace

std::optional<URLRequest> redirectedRequest(const URLRequest& current, const URLResponse& redirect) {
  if (!isRedirectStatus(redirect.statusCode())) return std::nullopt;
  auto location = redirect.valueForHTTPHeaderField("Location");
  if (!location || location->empty()) return std::nullopt;
  auto target = resolveURL(redirect.url().empty() ? current.url() : redirect.url(), *location);
  if (!target) return std::nullopt;
  const auto from = originOf(current.url());
  const auto to = originOf(*target);
  // A request sent over TLS is never led on in the clear.
  if (!from || !to || (from->scheme == "https" && to->scheme != "https")) return std::nullopt;
  URLRequest next = current;
  next.setURL(*target);
  if (*from != *to) {
    for (const std::string_view field : kCredentialFields) next.removeHTTPHeaderField(field);
  }
  const std::string method = current.effectiveMethod();
  const int status = redirect.statusCode();
  // A PUT answered with 302 becomes a GET here, while one answered with 307 or 308 keeps its
  // method and body.
  if ((status == 301 || status == 302 || status == 303) && method != "GET" && method != "HEAD") {
    next.setHTTPMethod("GET");
    next.setHTTPBody(std::nullopt);
    next.removeHTTPHeaderField("Content-Type");
    next.removeHTTPHeaderField("Content-Length");
  }
  return next;
}

}  // namespace platform::detail
