/*
 * Answers a route link by turning its two ends into map points, storing the travel mode and
 * pushing a new search screen. The ends are set on the screen directly, while the mode reaches it
 * through the user defaults. No state is kept here between links.
 */
#include "app/launcher/route/route_link_plug.hpp"

#include <memory>

#include "app/shell/app_launch_url_receiver.hpp"
#include "app/shell/base_view_controller.hpp"
#include "core/place/gv_point_info.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "route/search/gv_route_search_view_controller.hpp"

using namespace platform;

namespace {

// The current-location flag wins: the end's name and mapPoint are then ignored.
std::shared_ptr<GVPointInfo> pointOf(const RouteEnd& end) {
  if (end.isCurrentLocation) return GVPointInfo::currentLocation();
  return GVPointInfo::initWithName(end.name, end.mapPoint);
}

void openRouteLink(BaseViewController& main, const RouteEntry& entry, const RouteEnd& start, const RouteEnd& end) {
  NavigationController* navigation = main.navigationController();
  // Checked before anything is stored, so a link that cannot open leaves the saved route mode as
  // it was.
  if (!navigation) {
    log(LogLevel::Warning, kLaunchURLLogTag, "route link: the main screen has no navigation; nothing opens");
    return;
  }
  auto screen = GVRouteSearchViewController::create();
  screen->setStartPoint(pointOf(start));
  screen->setEndPoint(pointOf(end));
  // The screen reads the mode as its view loads and for every request it sends.
  UserDefaults::standard().setObject(kCalculateRouteModeKey, Value(entry.calculateRouteMode));
  UserDefaults::standard().synchronize();
  logf(LogLevel::Info, kLaunchURLLogTag, "route link: searching by %s from \"%s\" to \"%s\"", entry.calculateRouteMode.c_str(),
       start.name.c_str(), end.name.c_str());
  // Pushed last, because the view may load during the push and must find the ends and the mode in
  // place.
  navigation->pushViewController(std::move(screen), true);
}

}  // namespace

void plugRouteLinks() { AppLaunchURLReceiver::setRouteLinkOpener(openRouteLink); }

void unplugRouteLinks() { AppLaunchURLReceiver::setRouteLinkOpener(nullptr); }
