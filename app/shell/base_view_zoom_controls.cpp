// The main screen's zoom controls: the two zoom buttons in their panel, the zoom slider's track
// and thumb, and the left-hand layout switch.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"

using namespace platform;
using namespace base_view_parts;

namespace {
constexpr std::string_view kGVMapUseLeftHandChangeNotification = "GVMapUseLeftHandChangeNotification";
constexpr double kZoomSlideWidth = 30;
}  // namespace

void BaseViewController::buildZoomControls(View& view) {
  const Rect bounds = view.bounds();
  zoomView_ = std::make_shared<View>(Rect(bounds.width() - 48, 0, 40, 80));
  zoomInButton_ = makeButton(Rect(0, 0, 40, 40), "+", 1);
  zoomOutButton_ = makeButton(Rect(0, 40, 40, 40), "−", 0);
  for (const auto& button : {zoomInButton_, zoomOutButton_}) {
    button->addTarget(this, ControlEventTouchUpInside, [this](Control& sender, const Event*) {
      if (baseView_) baseView_->handleMapZoom(sender.tag() == 1);
    });
    zoomView_->addSubview(button);
  }
  view.addSubview(zoomView_);

  zoomSlideView_ = std::make_shared<View>(Rect(0, 0, kZoomSlideWidth, 200));
  zoomButton_ = makeButton(Rect(0, 0, kZoomSlideWidth, kZoomSlideWidth), "", 0);
  zoomSlideView_->addSubview(zoomButton_);
  view.addSubview(zoomSlideView_);
}

void BaseViewController::observeZoomNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kGVMapUseLeftHandChangeNotification, [this](const Notification&) {
    useLeftHand_ = UserDefaults::standard().boolForKey(kKeyUseLeftHand);
    NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
  }));
}

void BaseViewController::updateMapZoomTool() {}
void BaseViewController::showZoomButton() {}
void BaseViewController::hideZoomButtonAfterDelay() {}
void BaseViewController::zoomTouchCancel() {}
