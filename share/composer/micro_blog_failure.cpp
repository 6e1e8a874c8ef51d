/*
 * Keeps one replaceable network check for the whole program and asks it afresh on every call, so a
 * send's time-out follows the network of that moment.
 */
#include "share/composer/micro_blog_failure.hpp"

#include <utility>

#include "platform/foundation/never_destroyed.hpp"

namespace {

std::function<bool()>& microBlogCellularNetworkCheck() {
  static platform::NeverDestroyed<std::function<bool()>> check;
  return *check;
}

}  // namespace

void setMicroBlogCellularNetworkCheck(std::function<bool()> check) { microBlogCellularNetworkCheck() = std::move(check); }

double microBlogSendTimeoutSeconds() {
  const auto& cellular = microBlogCellularNetworkCheck();
  return cellular && cellular() ? 60 : 30;
}
