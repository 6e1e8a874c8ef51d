// The main screen's layer switches: the traffic button, and the floating tool bar with the
// traffic, 3D and satellite switches.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "map/view/traffic_data_manager.hpp"

using namespace platform;
using namespace base_view_parts;

void BaseViewController::buildLayerButtons(View& view) {
  const Rect bounds = view.bounds();
  trafficButton_ = makeButton(Rect(bounds.width() - 48, 80, 40, 40), "路况", 0);
  trafficButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    if (!baseView_) return;
    baseView_->setShowTraffic(!baseView_->showTraffic());
    TrafficDataManager::defaultManager()->setOn(baseView_->showTraffic());
    updateTrafficButton();
  });
  view.addSubview(trafficButton_);
}

void BaseViewController::observeToolBarNotifications() {}

void BaseViewController::hidePopSettingView() {}

void BaseViewController::setTrafficButtonOriginY(double y) {
  Rect frame = trafficButton_->frame();
  trafficButton_->setFrame(Rect(frame.x(), y, frame.width(), frame.height()));
}

void BaseViewController::setTrafficButtonHidden(bool hidden) { trafficButton_->setHidden(hidden); }

void BaseViewController::updateTrafficButton() {
  if (baseView_) trafficButton_->setSelected(baseView_->showTraffic());
}
