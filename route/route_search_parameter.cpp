/*
 * Tells whether an end has a position to send, and strips the own-position label from the names of
 * both ends.
 */
#include "route/route_search_parameter.hpp"

namespace {

bool isLocated(const std::shared_ptr<GVPointInfo>& point) {
  return point && !(point->mapPoint() == _ZGMapPoint{0, 0});
}

void removeOwnPositionPrefix(const std::shared_ptr<GVPointInfo>& point) {
  if (!point) return;
  static constexpr std::string_view kPrefix = "我的位置: ";
  std::string name = point->name();
  // The search resumes at the cut, so repeated labels go too: "我的位置: 我的位置: A" ends as "A".
  for (size_t at = name.find(kPrefix); at != std::string::npos; at = name.find(kPrefix, at)) {
    name.erase(at, kPrefix.size());
  }
  point->setName(std::move(name));
}

}  // namespace

bool RouteSearchParameter::isStartPointAvailable() const { return isLocated(startPoint_); }
bool RouteSearchParameter::isDestPointAvailable() const { return isLocated(destPoint_); }

void RouteSearchParameter::adjustSearchString() {
  removeOwnPositionPrefix(startPoint_);
  removeOwnPositionPrefix(destPoint_);
}
