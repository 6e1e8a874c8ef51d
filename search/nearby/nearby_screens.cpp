/*
 * Connects the nearby screens to the search bar, the suggestion pane and the marker callouts by
 * handing each a callback, so that those parts can open or query the nearby code through it.
 * Registration only stores the callbacks; pages are created and the history manager is looked up
 * when one runs. Pages for the main map screen come from a separate builder that falls back to the
 * current centre.
 */
#include "search/nearby/nearby_screens.hpp"

#include "core/ui/gv_compatibility.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/window.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "search/bar/suggest_view_controller.hpp"
#include "search/nearby/circum_view_controller.hpp"
#include "search/nearby/gv_circum_data_manager.hpp"
#include "search/nearby/nearby_navigation.hpp"

using namespace platform;

namespace {

// The callout's left accessory: the nearby search screen around the marker's place, presented
// over whatever the root navigation controller shows.
void presentCircumSearch(const NearbyNavigationFactory& makeNavigation, const std::shared_ptr<GVAnnotation>& model) {
  auto place = std::dynamic_pointer_cast<GVPlaceAnnotation>(model);
  Window* window = Application::sharedApplication().keyWindow();
  auto* root = window ? dynamic_cast<NavigationController*>(window->rootViewController()) : nullptr;
  // Does nothing unless the marker is a place annotation with a place and the root navigation
  // controller already shows a screen. A null model fails the cast and ends here too.
  if (!place || !place->place() || !root || root->viewControllers().empty()) return;
  auto screen = CircumViewController::create();
  screen->setCenterPOI(place->place());
  // An empty factory is allowed and gives a plain navigation controller.
  auto navigation = makeNavigation ? makeNavigation(screen) : std::make_shared<NavigationController>(screen);
  ViewController& presenter = root->topViewController() ? *root->topViewController() : *root;
  GVCompatibility::presentViewControllerGVCompatibly(presenter, navigation, true);
}

}  // namespace

void registerNearbyScreens(NearbyNavigationFactory makeNavigation) {
  POISearchController::setNearbyPageBuilder([](POISearchController& bar) -> std::shared_ptr<ViewController> {
    auto page = GVNearByMainPageViewController::create();
    // The bar must already be owned by a shared pointer for this to work. The page is handed weak
    // pointers to it as both delegates, so these do not keep the bar alive.
    auto self = std::static_pointer_cast<POISearchController>(bar.shared_from_this());
    page->setIsPoiMode(true);
    page->setPoiDelegate(std::weak_ptr<GVCommonlayViewDelegate>(self));
    page->setSearchDelegate(std::weak_ptr<POISearchDataManagerDelegate>(self));
    page->setCenterPOI(bar.centrePOI());
    return page;
  });
  SuggestDataSource::setSharedCircumHistorySource([] { return GVCircumDataManager::defaultManager()->keywords(); });
  SuggestViewController::setCircumHistoryClearer([] { GVCircumDataManager::defaultManager()->clear(); });
  // The factory is captured by value because the opener is called long after this function has
  // returned.
  GVMarkerLayerServices::setCircumSearchOpener(
      [makeNavigation](std::shared_ptr<GVAnnotation> model) { presentCircumSearch(makeNavigation, model); });
}

std::shared_ptr<GVNearByMainPageViewController> makeNearbyPage(std::shared_ptr<JsonPOIInfo> centre,
                                                               std::weak_ptr<GVNearbyJumpSource> jumpFrom) {
  auto page = GVNearByMainPageViewController::create();
  // The centre can still be null here, when none is given and there is no default map view.
  page->setCenterPOI(centre ? std::move(centre) : currentNearbyCentre());
  page->setJumpFrom(std::move(jumpFrom));
  return page;
}
