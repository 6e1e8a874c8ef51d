// Arbitrary bytes as a redirect: the first byte picks the status and whether the request posts a
// body, the first line is the URL asked for and the rest the Location field. A followed redirect
// always leads to an http or https URL with no blank or control character in it (nothing that
// could end or split a request line), and only 307 and 308 carry the body along.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/net/redirect_request.hpp"

namespace {

constexpr int kStatuses[] = {301, 302, 303, 307, 308, 300, 200};

bool isCleanURL(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int status = kStatuses[(data[0] & 0x7f) % std::size(kStatuses)];
  const bool posts = (data[0] & 0x80) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t newline = input.find('\n');
  const std::string asked(input.substr(0, newline));
  const std::string location(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));

  if (auto resolved = platform::detail::resolveURL(asked, location)) {
    if (!isCleanURL(*resolved)) std::abort();
  }

  platform::URLRequest request(asked);
  if (posts) {
    request.setHTTPMethod("POST");
    request.setHTTPBody(platform::Data{'b', 'o', 'd', 'y'});
    request.setValue("text/plain", "Content-Type");
  }
  platform::HTTPHeaders fields;
  fields.add("Location", location);
  const platform::URLResponse redirect(asked, status, fields);
  const auto next = platform::detail::redirectedRequest(request, redirect);
  if (!next) return 0;
  if (!platform::detail::isRedirectStatus(status) || !isCleanURL(next->url())) std::abort();
  const bool keepsBody = status == 307 || status == 308;
  if (posts && keepsBody != next->httpBody().has_value()) std::abort();
  if (posts && !keepsBody && next->effectiveMethod() != "GET") std::abort();
  return 0;
}
