// The main screen's answers to the map's gestures: taps, long presses, label clicks and changes of
// the visible area; the focusing of annotations and the clearing of results.
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_parts.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/foundation/value.hpp"

using namespace platform;
using namespace base_view_parts;

void BaseViewController::observeGestureNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(kGVMapViewGestureDidBeginWithLongPressNotification,
                                          [this](const Notification& n) {
                                            const auto* point = std::any_cast<Point>(&n.object);
                                            handleLongPress(point ? std::optional<Point>(*point) : std::nullopt);
                                          }));
  observers_.push_back(center.addObserver(kGVMapViewTextAnnotationDidClickNotification, [this](const Notification& n) {
    if (const auto* label = std::any_cast<Value>(&n.object)) handleTextAnnotationDidClick(*label);
  }));
}

void BaseViewController::mapViewDidChangePosition(GVMapView&, bool) {}
