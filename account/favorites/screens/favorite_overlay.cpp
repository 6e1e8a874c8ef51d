/*
 * Feeds the favourite places to the marker overlay and dresses each one's map view as a star with
 * a callout. A change notification triggers a reload, and the load supplies an empty list while
 * the favourites are hidden. One overlay can be registered as current for other screens to find.
 */
#include "account/favorites/screens/favorite_overlay.hpp"

#include "platform/foundation/never_destroyed.hpp"

using namespace platform;

namespace {
std::weak_ptr<FavoriteOverlay>& currentOverlay() {
  // Held weakly: the slot does not keep the overlay alive, and current() gives null once it is
  // gone.
  static NeverDestroyed<std::weak_ptr<FavoriteOverlay>> overlay;
  return *overlay;
}
}  // namespace

std::shared_ptr<FavoriteOverlay> FavoriteOverlay::current() { return currentOverlay().lock(); }
void FavoriteOverlay::setAsCurrent() {
  // Needs an overlay already owned by a shared_ptr, so it cannot be called from the constructor.
  currentOverlay() = std::static_pointer_cast<FavoriteOverlay>(shared_from_this());
}

FavoriteOverlay::FavoriteOverlay(std::shared_ptr<FavoriteDataManager> manager)
    : manager_(manager ? std::move(manager) : FavoriteDataManager::defaultManager()) {
  changed_ = NotificationCenter::defaultCenter().addMainThreadObserver(GVFavoriteChangedNotification,
                                                                       [this](const Notification&) { reload(); });
}

void FavoriteOverlay::doLoad() {
  setPlaces(manager_->hidden() ? std::vector<std::shared_ptr<JsonPOIInfo>>() : manager_->POIs());
}

std::shared_ptr<GVAnnotationView> FavoriteOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                     std::shared_ptr<GVAnnotationView> reusingView) {
  auto view = reuse(annotation, std::move(reusingView));
  view->setCanShowCallout(true);
  if (!view->rightCalloutAccessoryView()) view->setRightCalloutAccessoryView(defaultRightCalloutButton());
  view->setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  view->setImageName(kImageName);
  view->setAnchorPoint(Point{0, 0});
  return view;
}
