/*
 * Splits the raw target at its first "?", cuts the query into pairs at "&", and decodes each piece
 * only after cutting, so an escaped "&" or "=" stays inside its key or value. Keys are compared
 * for duplicates in decoded form through ServiceRequest::value, which scans the pairs in order.
 * parseDecimal then turns a value's text into a bounded number.
 */
#include "service/service_request.hpp"

#include <charconv>

#include "platform/foundation/percent_escape.hpp"

namespace {

// Longer targets are no request of the app's; refusing them bounds the work per request.
constexpr size_t kMaxTargetBytes = 8192;

std::optional<std::string> decoded(std::string_view text, platform::TextEncoding encoding) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  return platform::replacingPercentEscapes(text, encoding);
}

}  // namespace

// The root "/" gives an empty path, and the size limit applies to the target before decoding.
std::optional<ServiceRequest> ServiceRequest::parse(std::string_view target, platform::TextEncoding encoding) {
  if (target.empty() || target.front() != '/' || target.size() > kMaxTargetBytes) return std::nullopt;
  ServiceRequest request;
  const size_t question = target.find('?');
  auto path = decoded(target.substr(1, question == std::string_view::npos ? std::string_view::npos : question - 1), encoding);
  if (!path) return std::nullopt;
  request.path = std::move(*path);
  if (question == std::string_view::npos) return request;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;  // "a=1&&b=2" and a trailing "&" carry nothing
    // Only the first "=" separates, so "url=a=b" has the value "a=b" and "k=" an empty one.
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    auto key = decoded(pair.substr(0, equals), encoding);
    auto value = decoded(pair.substr(equals + 1), encoding);
    // "a=1&%61=2" is refused here, as both keys decode to "a".
    if (!key || !value || request.value(*key)) return std::nullopt;
    request.query.emplace_back(std::move(*key), std::move(*value));
  }
  return request;
}

const std::string* ServiceRequest::value(std::string_view key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<int64_t> parseDecimal(std::string_view text, int64_t minimum, int64_t maximum) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t number = 0;
  // from_chars stops at the first character that doesn't fit and reports overflow as an error, so
  // "12a" fails on the end pointer.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (number < minimum || number > maximum) return std::nullopt;
  return number;
}
