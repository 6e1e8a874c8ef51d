// The parts of car navigation that live on the main screen: the navigation tool bar and its
// show and hide animations.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"

using namespace platform;
using namespace base_view_parts;

void BaseViewController::buildNavigationToolbar(View& view) {
  const Rect bounds = view.bounds();
  routeNavigationToolbar_ = std::make_shared<View>(Rect(0, bounds.height() - 60, bounds.width(), 60));
  routeNavigationToolbar_->setBackgroundColor(Color::white(0.15, 0.9));
  for (int tag : {1, 2}) {
    auto part = std::make_shared<View>(Rect((tag - 1) * bounds.width() / 2, 0, bounds.width() / 2, 60));
    part->setTag(tag);
    routeNavigationToolbar_->addSubview(part);
  }
  routeNavigationToolbar_->setHidden(true);
  view.addSubview(routeNavigationToolbar_);
}

void BaseViewController::observeNavigationNotifications() {}

void BaseViewController::doRouteNavViewShowAnimation() { routeNavigationToolbar_->setHidden(false); }
void BaseViewController::doRouteNavHideAnimation() { routeNavigationToolbar_->setHidden(true); }
void BaseViewController::dismissNavigationActionSheet() {}
void BaseViewController::cancelRouteNavigation() {}

void BaseViewController::startNaviTimer() {}
void BaseViewController::stopNaviTimer() {}
