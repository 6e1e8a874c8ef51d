/*
 * Shows at most one marker, for the spot the configuration manager holds as selected. A change of
 * selection arrives as a notification, reloads the layer from the manager and starts the drop
 * animation; the overlay keeps no copy of the spot itself.
 */
#include "streetview/screens/streetview_overlay.hpp"

#include "markers/gv_annotation_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "streetview/screens/streetview_config_data_manager.hpp"
#include "widgets/gv_button_factory.hpp"

StreetviewOverlay::StreetviewOverlay() {
  selected_ = platform::NotificationCenter::defaultCenter().addMainThreadObserver(
      GVStreetviewRecommendPOISelected, [this](const platform::Notification&) { handleStreetviewRecommendPOISelected(); });
}

void StreetviewOverlay::doLoad() {
  std::vector<std::shared_ptr<JsonPOIInfo>> places;
  // Without a selection the list stays empty, and setting it clears the marker of the earlier
  // spot.
  if (auto selected = StreetviewConfigDataManager::defaultManager()->selectedPOI()) places.push_back(std::move(selected));
  setPlaces(places);
}

std::shared_ptr<GVAnnotationView> StreetviewOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                      std::shared_ptr<GVAnnotationView> reusingView) {
  auto view = reuse(annotation, std::move(reusingView));
  // Set on every call, since the view may be a reused one with other settings.
  view->setCanShowCallout(true);
  view->setImageName(kImageName);
  view->setAnchorPoint(kAnchor);
  auto bubble = GVButtonFactory::bubbleButtonWithType(1, this, [this](platform::Control& sender, const platform::Event*) {
    clickRightAccessory(sender);
  });
  // The bubble takes no touches itself, which leaves them to the callout around it.
  if (bubble) bubble->setUserInteractionEnabled(false);
  view->setRightCalloutAccessoryView(bubble);
  view->setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  return view;
}

// The callout and its accessories find their marker and stop there.
void StreetviewOverlay::clickLeftAccessory(platform::Control& sender) { annotationViewWithCalloutView(&sender); }
void StreetviewOverlay::clickRightAccessory(platform::Control& sender) { annotationViewWithCalloutView(&sender); }
void StreetviewOverlay::clickCalloutView(GVCalloutView& callout) { annotationViewWithCalloutView(&callout); }

void StreetviewOverlay::handleStreetviewRecommendPOISelected() {
  // Reload first, so that the animation runs on the new spot's marker.
  reload();
  animateDropDown();
}
