/*
 * Turns an address of the window's scheme into an operation from the fixed table plus its
 * arguments, or into nothing with a reason. The checks run in order: scheme, "//", host looked up
 * in the table, then path components unescaped into the number of slots the table entry gives.
 * pzBoolValue reads one such argument as a flag, taking a missing one as false.
 */
#include "openplatform/web/pz_page_call.hpp"

#include <algorithm>
#include <cctype>

#include "platform/foundation/percent_escape.hpp"

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

void refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
}

}  // namespace

bool isPZWebViewKitAddress(std::string_view url) {
  const size_t colon = url.find(':');
  // Without the npos test a bare scheme name with no colon would pass, and the substr past the
  // colon in parsePZPageCall would throw.
  return colon != std::string_view::npos && equalsIgnoringCase(url.substr(0, colon), kPZWebViewKitScheme);
}

std::optional<PZPageCall> parsePZPageCall(std::string_view url, std::string* whyRefused) {
  if (!isPZWebViewKitAddress(url)) {
    refuse(whyRefused, "not of the window's scheme");
    return std::nullopt;
  }
  std::string_view rest = url.substr(kPZWebViewKitScheme.size() + 1);
  if (!rest.starts_with("//")) {
    refuse(whyRefused, "no operation named");
    return std::nullopt;
  }
  rest.remove_prefix(2);
  // Neither a query nor a fragment belongs to a call.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const size_t slash = rest.find('/');
  std::string host(rest.substr(0, slash));
  // "setNavigationBarHidden-animated-" becomes "setNavigationBarHidden:animated:". The lookup that
  // follows is case-sensitive, unlike the scheme's.
  std::replace(host.begin(), host.end(), '-', ':');
  const auto entry = std::find_if(std::begin(kPZPageOperations), std::end(kPZPageOperations),
                                  [&](const PZPageOperationEntry& e) { return e.name == host; });
  if (entry == std::end(kPZPageOperations)) {
    refuse(whyRefused, "no page-callable operation \"" + host + "\"");
    return std::nullopt;
  }
  PZPageCall call{entry->operation, std::string(entry->name), {}};
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  // Stops once the operation has its arguments, so a malformed escape in a further component is
  // not noticed.
  while (call.arguments.size() < entry->arguments && slash != std::string_view::npos) {
    const size_t end = path.find('/');
    const std::string_view component = path.substr(0, end);
    if (component.empty()) {  // "//" and a trailing "/" separate nothing, as path components do
      if (end == std::string_view::npos) break;
      path.remove_prefix(end + 1);
      continue;
    }
    // Unescaping after the split keeps an escaped slash inside its argument: "a%2Fb" is the one
    // argument "a/b".
    auto argument = platform::replacingPercentEscapes(component);
    if (!argument) {
      refuse(whyRefused, "a malformed escape in an argument of " + call.name);
      return std::nullopt;
    }
    call.arguments.emplace_back(std::move(*argument));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  // Fills the missing places with nothing: "setNavigationBarHidden-animated-/1" yields "1" and an
  // empty optional, so callers can index up to the table's count.
  call.arguments.resize(entry->arguments);
  return call;
}

// The first character after the skipped ones decides alone: "-05" reaches '5' and is true, "0"
// runs out and is false, "no" stops at 'n' and is false.
bool pzBoolValue(const std::optional<std::string>& text) {
  if (!text) return false;
  size_t i = 0;
  const std::string& s = *text;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  const char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
