/*
 * Shows the cached dots on the map and decides when to ask for new ones. Camera changes, new
 * search results and unhiding lead to queryDotsAfterDelay(), which starts the ticker or marks the
 * current tick as the last change; timerProc() calls queryDots() once enough ticks have passed
 * since that mark. The answer comes back as a notification that reloads the overlay, and doLoad()
 * takes the places from the dot manager's cache.
 */
#include "search/poi_dot_overlay.hpp"

#include <algorithm>
#include <unordered_set>

#include "map/view/gv_map_view.hpp"
#include "markers/gv_overlay_type.hpp"

POIDotOverlay::POIDotOverlay(std::shared_ptr<POISearchDataManager> search, std::shared_ptr<POIDotDataManager> dots)
    : search_(search ? std::move(search) : POISearchDataManager::defaultManager()),
      dots_(dots ? std::move(dots) : POIDotDataManager::defaultDataManager()) {
  setNeedsReserveMiniCalloutView(true);
  auto& center = platform::NotificationCenter::defaultCenter();
  dotChanged_ = center.addObserver(GVDotResultChangedNotification,
                                   [this](const platform::Notification& n) { handleDotResultChanged(n); });
  resultChanged_ = center.addObserver(GVPOIResultChangedNotification,
                                      [this](const platform::Notification& n) { handlePOIResultChanged(n); });
}

POIDotOverlay::~POIDotOverlay() { stopTimer(); }

int32_t POIDotOverlay::mapScale() const {
  GVMapView* map = GVMapView::defaultMapView();
  // Without a map the scale is 0, which is below kMinimumScale, so no dots are wanted and no query
  // is sent.
  return map ? map->scale() : 0;
}

bool POIDotOverlay::dotsWanted() const { return mapScale() >= kMinimumScale && search_->hasMarks(); }

void POIDotOverlay::doLoad() {
  std::vector<std::shared_ptr<JsonPOIInfo>> places;
  if (dotsWanted()) {
    const std::string keyword = search_->searchKeyword().value_or(std::string());
    places = dots_->resultSetWithKeyword(keyword, mapScale()).value_or(std::vector<std::shared_ptr<JsonPOIInfo>>());
    // The places of the shown page have their numbered markers.
    std::unordered_set<std::string> numbered;
    for (const auto& place : search_->resultPager().visibleResults().value_or(std::vector<std::shared_ptr<JsonPOIInfo>>())) {
      numbered.insert(place->uid());
    }
    // The places are a copy, so the cache keeps the removed ones and they can come back as dots
    // when another result page is shown.
    std::erase_if(places, [&](const std::shared_ptr<JsonPOIInfo>& dot) { return numbered.contains(dot->uid()); });
  }
  setPlaces(places);
}

std::shared_ptr<GVAnnotationView> POIDotOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>& annotation,
                                                                   std::shared_ptr<GVAnnotationView> reusingView) {
  // The view may have served another annotation, so its look is set again in full.
  auto view = reuse(annotation, std::move(reusingView));
  view->setRightCalloutAccessoryView(defaultRightCalloutButton());
  view->setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  view->setCanShowCallout(true);
  view->setImageName(kImageName);
  view->setAnchorPoint({16, 16});
  return view;
}

void POIDotOverlay::setHidden(bool hidden) {
  // The old state is read before the base class changes it. Changes while hidden were ignored by
  // queryDotsAfterDelay(), so unhiding has to start the wait itself.
  const bool wasHidden = this->hidden();
  GVOverlay::setHidden(hidden);
  if (wasHidden && !hidden) queryDotsAfterDelay();
}

void POIDotOverlay::mapPositionChanged(bool) { queryDotsAfterDelay(); }

void POIDotOverlay::handlePOIResultChanged(const platform::Notification&) {
  queryDotsAfterDelay();
  reload();
}

void POIDotOverlay::handleDotResultChanged(const platform::Notification&) { reload(); }

void POIDotOverlay::queryDotsAfterDelay() {
  if (hidden()) return;
  // A running ticker goes on and only the mark moves. With a change at count 2, ticks 3 and 4 give
  // differences of 1 and 2, and tick 5 gives 3, which sends the query.
  lastTimerCount_ = timerCount_;
  if (mapScale() > 10 && search_->hasMarks()) {
    if (!timer_) startTimer();
  } else if (!annotationViewSet().empty()) {
    // Dots are no longer wanted here, so doLoad() yields an empty list and the old ones go.
    reload();
  }
}

void POIDotOverlay::startTimer() {
  stopTimer();
  timerCount_ = lastTimerCount_ = 0;
  // The run loop keeps the timer; the overlay stops it before it goes.
  timer_ = platform::Timer::scheduledTimer(1.0, true, [this](platform::Timer&) { timerProc(); });
}

void POIDotOverlay::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void POIDotOverlay::timerProc() {
  ++timerCount_;
  if (timerCount_ - lastTimerCount_ > 2) {
    // One query for each rest of the map: the ticker ends here and the next change starts a new
    // one.
    queryDots();
    stopTimer();
  }
}

void POIDotOverlay::queryDots() {
  const int32_t scale = mapScale();
  // Zooming out does not stop a running ticker, so the scale is checked again when the wait ends.
  if (scale < kMinimumScale) return;
  GVMapView* map = GVMapView::defaultMapView();
  if (!map) return;
  dots_->search(search_->searchKeyword().value_or(std::string()), map->visibleMapRect(), scale);
}
