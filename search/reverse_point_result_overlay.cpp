/*
 * Shows the manager's held point as at most one marker and keeps it in step with the changed
 * notification. The handler either refreshes the existing view, when the held record is the one
 * already shown, or reloads, which covers a new point and a cleared one. configView() serves both
 * new and refreshed views, so it has to bear being run again on the same view.
 */
#include "search/reverse_point_result_overlay.hpp"

#include "markers/gv_overlay_type.hpp"
#include "widgets/gv_user_action_statistics.hpp"

ReversePointResultOverlay::ReversePointResultOverlay(std::shared_ptr<ReversePointDataManager> manager)
    : manager_(manager ? std::move(manager) : ReversePointDataManager::defaultManager()) {
  // The callback holds a bare this, so the registration must not outlive the overlay; its token is
  // kept in changed_.
  changed_ = platform::NotificationCenter::defaultCenter().addObserver(
      GVReversePointChangedNotification, [this](const platform::Notification& n) { handleReversePointChanged(n); });
}

void ReversePointResultOverlay::doLoad() {
  std::vector<std::shared_ptr<JsonPOIInfo>> places;
  if (manager_->reversePoint()) places.push_back(manager_->reversePoint());
  setPlaces(places);
}

std::shared_ptr<GVAnnotationView> ReversePointResultOverlay::viewForAnnotation(
    const std::shared_ptr<GVAnnotation>& annotation, std::shared_ptr<GVAnnotationView> reusingView) {
  auto view = reuse(annotation, std::move(reusingView));
  configView(*view);
  return view;
}

void ReversePointResultOverlay::configView(GVAnnotationView& view) {
  view.setCanShowCallout(true);
  // The right button is made only once per view, while the left one is set afresh on every pass.
  if (!view.rightCalloutAccessoryView()) view.setRightCalloutAccessoryView(defaultRightCalloutButton());
  view.setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  view.setImageName(kImageName);
  view.setAnchorPoint(kAnchor);
}

void ReversePointResultOverlay::handleReversePointChanged(const platform::Notification& notification) {
  const auto& held = manager_->reversePoint();
  // Records are compared by pointer, not by content. A second search() at the same spot makes a
  // new record and so takes the reload path below.
  if (held && annotationSet().size() == 1 && placeOf(annotationSet().front().get()) == held) {
    // The same point, filled in or replaced in place: its open callout lays itself out again.
    if (!annotationViewSet().empty()) {
      GVAnnotationView& view = *annotationViewSet().front();
      configView(view);
      view.setChanged(true);
    }
    return;
  }
  reload();
  setHighlight(-1);
  // The pointer form of any_cast gives null for an empty object, so a cleared or replaced point
  // reloads without the drop animation.
  const auto* object = std::any_cast<platform::Value>(&notification.object);
  if (object && (*object)["animated"].asBool()) animateDropDown();
  if (!annotationSet().empty()) GVUserActionStatistics::accumulate("I_MAP_L_P");
}
