/*
 * Picks the outgoing method; an empty but present body still means POST.
 */
#include "platform/net/url_request.hpp"

namespace platform {

std::string URLRequest::effectiveMethod() const {
  if (!method_.empty()) return method_;
  return body_ ? "POST" : "GET";
}

}  // namespace platform
