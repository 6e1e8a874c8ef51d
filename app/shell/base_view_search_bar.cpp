// The main screen's search bar: made on first use, registered as the main search controller with
// favourites among its suggestions and this screen as its host; its pane and then the bar go into
// the screen's view under the more button, which stays on top of both.
#include "app/shell/base_view_controller.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "search/poi_search_data_manager.hpp"

using namespace platform;

POISearchController& BaseViewController::searchController() {
  if (!poiSearchController_) {
    poiSearchController_ = POISearchController::create();
    POISearchController::registerAsMainPOISearchController(poiSearchController_.get());
    poiSearchController_->setAddFavoriteToSuggestionSource(true);
    poiSearchController_->setParentContextController(
        std::static_pointer_cast<ViewController>(shared_from_this()));
  }
  return *poiSearchController_;
}

void BaseViewController::attachSearchBar() {
  POISearchController& bar = searchController();
  View& screen = *view();
  const auto& pane = bar.containerView();
  const auto& barView = bar.view();
  barView->setFrame(Rect(0, 0, screen.bounds().width(), POISearchController::kBarHeight));
  if (moreButtonContaner_ && moreButtonContaner_->superview() == &screen) {
    screen.insertSubviewBelow(pane, moreButtonContaner_.get());
    screen.insertSubviewBelow(barView, moreButtonContaner_.get());
  } else {
    screen.addSubview(pane);
    screen.addSubview(barView);
  }
  bar.setMapModeOverlay(moreButtonContaner_);
  // The bar shows the keyword of the search on the map, else the bus line on it, if any.
  if (const auto& keyword = POISearchDataManager::defaultManager()->userQueryKeyword(); keyword && !keyword->empty()) {
    bar.setSearchBarText(*keyword);
  } else if (const auto& line = BuslsDataManager::defaultManager()->selectedBusline()) {
    if (auto name = line->name()) bar.setSearchBarText(*name);
  }
}

// The entry buttons belong to the plain map, as the search bar does: they come and go with it.
void BaseViewController::parkSearchBar() {
  if (entryBar_) entryBar_->setHidden(false);
  if (!poiSearchController_ || !poiSearchController_->isViewLoaded()) return;
  poiSearchController_->view()->setHidden(false);
  poiSearchController_->view()->setAlpha(1);
  poiSearchController_->containerView()->setHidden(false);
  poiSearchController_->containerView()->setAlpha(1);
  poiSearchController_->changeToMapModeAnimated(false);
}

void BaseViewController::hideSearchBar() {
  if (entryBar_) entryBar_->setHidden(true);
  if (!poiSearchController_ || !poiSearchController_->isViewLoaded()) return;
  poiSearchController_->view()->setHidden(true);
  poiSearchController_->containerView()->setHidden(true);
}
