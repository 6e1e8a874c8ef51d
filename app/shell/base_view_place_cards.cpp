// The main screen's side of the place card strip: it makes the strip on first use, opens it for
// the marker the user picked (paging through the visible results when the marker is one of them),
// and answers the strip's changes by letting the map follow the user again or not and laying the
// screen out again. The floating tool bar closes when the strip opens. Also the search-around
// bar's title, which names what the last search around a point looked for.
#include <algorithm>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/notification_center.hpp"
#include "route/cards/route_detail_container_controller.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/map_search_around_title.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/poi_search_result_overlay.hpp"

using namespace platform;

POIDetailContainerController* BaseViewController::poiDetailContainerController() {
  if (!poiDetailContainerController_) {
    poiDetailContainerController_ = std::make_shared<POIDetailContainerController>();
    if (isViewLoaded()) {
      const std::shared_ptr<View>& strip = poiDetailContainerController_->view();
      strip->setFrame(placeCardContainerFrame(uiMode() == BaseViewUIModeSearchAround));
      strip->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
      insertCardContainerView(strip);
    }
  }
  return poiDetailContainerController_.get();
}

// Over the map, its controls and the tab bar: in the search-around mode the tab bar shows while the
// card is half or full open, and the card hides it. Under the bars of the modes, added later.
void BaseViewController::insertCardContainerView(const std::shared_ptr<View>& cards) {
  View& main = *view();
  if (tableBarView_ && tableBarView_->superview() == &main) {
    main.insertSubviewAbove(cards, tableBarView_.get());
  } else {
    main.addSubview(cards);
  }
}

void BaseViewController::observePlaceCardNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(kGVShowPOIMiniDetailNotification, [this](const Notification& n) {
    if (const auto* view = std::any_cast<std::shared_ptr<GVAnnotationView>>(&n.object); view && *view) {
      handleShowCardNotification(*view);
    }
  }));
  observers_.push_back(center.addMainThreadObserver(GVPOIMiniDetailDidShowNotification, [this](const Notification& n) {
    const auto* animated = std::any_cast<Value>(&n.object);
    handlePOIMiniDetailDidShowNotification(animated && animated->asBool());
  }));
  observers_.push_back(center.addMainThreadObserver(GVPOIMiniDetailDidHideNotification,
                                                    [this](const Notification&) { handlePOIMiniDetailDidHideNotification(); }));
  observers_.push_back(center.addMainThreadObserver(
      GVPOIMiniDetailDidExpandNotification, [this](const Notification&) { handlePOIMiniDetailDidExpandNotification(); }));
}

void BaseViewController::handleShowCardNotification(const std::shared_ptr<GVAnnotationView>& view) {
  const std::shared_ptr<GVAnnotation>& model = view->annotation();
  const int type = view->annotationType();
  if (uiMode() == BaseViewUIModeRouteResult && (type == GVOverlayTypeFavorite || type == GVOverlayTypeLocation)) {
    view->setUserInteractionEnabled(false);
    return;
  }
  auto place = std::dynamic_pointer_cast<GVPlaceAnnotation>(model);
  if (!place) return;
  POIDetailContainerController* strip = poiDetailContainerController();
  const auto search = POISearchDataManager::defaultManager();
  const bool result = poiSearchOverlay_ && view->overlay() == poiSearchOverlay_.get() &&
                      place->place() != search->centrePOI();
  std::vector<std::shared_ptr<GVPlaceAnnotation>> results;
  if (result) {
    // The visible results in page order, as the markers' models.
    const auto visible = search->resultPager().visibleResults();
    for (const auto& record : visible.value_or(std::vector<std::shared_ptr<JsonPOIInfo>>{})) {
      for (const auto& shown : poiSearchOverlay_->annotationSet()) {
        auto annotation = std::dynamic_pointer_cast<GVPlaceAnnotation>(shown);
        if (annotation && annotation->place() == record) {
          results.push_back(annotation);
          break;
        }
      }
    }
  }
  strip->setCurrentAnnotation(place, result ? &results : nullptr);
  if (uiMode() == BaseViewUIModeMain || uiMode() == BaseViewUIModeSearchAround) strip->show();
}

namespace {
// The search bar's view at `y`: back at the top while a card is mini or gone, out of sight while
// it is expanded.
void moveSearchBar(POISearchController* search, double y, bool animated) {
  if (!search || !search->isViewLoaded()) return;
  const std::shared_ptr<View> bar = search->view();
  const Rect frame = bar->frame();
  const auto move = [bar, frame, y] { bar->setFrame(Rect(frame.x(), y, frame.width(), frame.height())); };
  if (animated) {
    View::animateWithDuration(0.25, 0.3, 0, move);
  } else {
    move();
  }
}
}  // namespace

void BaseViewController::handlePOIMiniDetailDidShowNotification(bool animated) {
  moveSearchBar(existingSearchController(), 0, animated);
  if (baseView_) baseView_->setFollowUserLocationEnabled(true);
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
}

void BaseViewController::handlePOIMiniDetailDidHideNotification() { handlePOIMiniDetailDidShowNotification(false); }

void BaseViewController::handlePOIMiniDetailDidExpandNotification() {
  if (POISearchController* search = existingSearchController(); search && search->isViewLoaded()) {
    moveSearchBar(search, -(search->view()->frame().height() + 5), false);
  }
  if (baseView_) baseView_->setFollowUserLocationEnabled(false);
  if (popSettingView_ && !popSettingView_->isHidden()) layoutFloatingToolBar(false, false);
  NotificationCenter::defaultCenter().post(GVHandleBaseViewUIUpdateNotification);
}

std::shared_ptr<GVAnnotation> BaseViewController::placeCardAnnotation() {
  return poiDetailContainerController_ ? poiDetailContainerController_->currentAnnotation() : nullptr;
}

BaseViewLayoutFacts BaseViewController::facts() const {
  BaseViewLayoutFacts f = layoutFacts_ ? layoutFacts_() : BaseViewLayoutFacts{};
  if (poiDetailContainerController_) {
    f.placeCardVisible = poiDetailContainerController_->isShowing();
    f.placeCardState = poiDetailContainerController_->cardState();
  }
  // An empty container (a route result mode without a result) shows no card.
  if (routeDetailContainerController_ && routeDetailContainerController_->isViewLoaded() &&
      !routeDetailContainerController_->view()->isHidden() && !routeDetailContainerController_->routes().empty()) {
    f.routeCardState = routeDetailContainerController_->cardState();
    f.routeHasRoutes = !routeDetailContainerController_->routes().empty();
  }
  return f;
}

void BaseViewController::refreshMapSearchAroundTitle(bool showListButton) {
  GVNavigationBar& bar = mapSearchAroundNavigationBar();
  if (View* list = bar.rightBarView()) list->setHidden(!showListButton);
  bar.setTitle(MapSearchAroundTitle::titleOf(*POISearchDataManager::defaultManager()));
}
