/*
 * Shows the visible search results, and usually the centre place, as map markers, and moves the
 * map to fit them. Two notifications drive it: a change of results reloads the markers, while the
 * animate notification schedules a later step that frames the map, sets the highlight and selects
 * the marker. Both read the places from the manager when they run. The later step also uses the
 * annotations and views of the load, so the change has to be announced before the animation.
 */
#include "search/poi_search_result_overlay.hpp"

#include <algorithm>
#include <cstdlib>

#include "map/view/gv_map_view.hpp"
#include "map/view/gv_user_location.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/string_format.hpp"

namespace {

constexpr const char* kMyLocationCategory = "我的位置";

// One query shared by every overlay. It is never destroyed, so it stays usable while other statics
// are torn down.
POISearchResultOverlay::FavoriteQuery& resultOverlayFavoriteQuery() {
  static platform::NeverDestroyed<POISearchResultOverlay::FavoriteQuery> query;
  return *query;
}

// Widens a side shorter than the minimum around its middle.
void widen(int32_t& origin, int32_t& side) {
  if (side >= POISearchResultOverlay::kMinimumSide) return;
  // Half of the missing length goes in front: were the minimum 100, a side of 40 starting at 200
  // would become 100 starting at 170, with its middle still at 220.
  origin -= (POISearchResultOverlay::kMinimumSide - side) / 2;
  side = POISearchResultOverlay::kMinimumSide;
}

}  // namespace

POISearchResultOverlay::POISearchResultOverlay(std::shared_ptr<POISearchDataManager> manager)
    : manager_(manager ? std::move(manager) : POISearchDataManager::defaultManager()) {
  // Both callbacks capture a bare this, so the registrations, whose tokens are kept as members,
  // must not outlast the overlay.
  auto& center = platform::NotificationCenter::defaultCenter();
  resultChanged_ = center.addObserver(GVPOIResultChangedNotification,
                                      [this](const platform::Notification& n) { handlePOIResultChanged(n); });
  animate_ = center.addObserver(GVAnimateSearchResultNotification,
                                [this](const platform::Notification& n) { handleAnimateSearchResult(n); });
}

// A delayed refresh holds a bare this too; cancelling keeps a pending one from running on a
// destroyed overlay.
POISearchResultOverlay::~POISearchResultOverlay() { platform::RunLoop::main().cancelPerforms(this); }

void POISearchResultOverlay::setFavoriteQuery(FavoriteQuery query) { resultOverlayFavoriteQuery() = std::move(query); }

void POISearchResultOverlay::doLoad() {
  std::vector<std::shared_ptr<JsonPOIInfo>> places = manager_->resultPager().visibleResults().value_or(
      std::vector<std::shared_ptr<JsonPOIInfo>>());
  if (const auto& centre = manager_->centrePOI()) {
    // The favourites and the user's own position have their own markers.
    const FavoriteQuery& isFavorite = resultOverlayFavoriteQuery();
    // Without a query no place counts as a favourite, and the centre gets its marker here.
    const bool favorite = isFavorite && isFavorite(*centre);
    // Category and type must both match, so an ordinary place that merely carries this category is
    // still shown.
    const bool ownPosition = centre->category() == kMyLocationCategory &&
                             dynamic_cast<const GVUserLocation*>(centre.get()) != nullptr;
    // The centre goes last, so it does not shift the positions of the results, on which marker
    // numbers and the highlight depend.
    if (!favorite && !ownPosition) places.push_back(centre);
  }
  setPlaces(places);
}

std::shared_ptr<GVAnnotationView> POISearchResultOverlay::viewForAnnotation(
    const std::shared_ptr<GVAnnotation>& annotation, std::shared_ptr<GVAnnotationView> reusingView) {
  auto view = reuse(annotation, std::move(reusingView));
  view->setRightCalloutAccessoryView(defaultRightCalloutButton());
  view->setLeftCalloutAccessoryView(defaultLeftCalloutButton());
  view->setCanShowCallout(true);
  const auto& centre = manager_->centrePOI();
  // Compared by pointer, not by content: only the very record the manager holds gets the centre
  // image.
  if (centre && placeOf(annotation.get()) == centre) {
    view->setImageName(kCentreImageName);
    view->setAnchorPoint({0, 0});  // the image's middle
    return view;
  }
  // The views made so far in this load are the markers before this one.
  const int number = int(annotationViewSet().size()) + 1;
  // With two views already made, this one gets 3 both in its image name and as its item index.
  view->setImageName(platform::stringWithFormat(kNumberedImageFormat, {number}));
  view->setAnchorPoint({16, 16});
  view->setItemIndex(number);
  return view;
}

void POISearchResultOverlay::handlePOIResultChanged(const platform::Notification&) { reload(); }

void POISearchResultOverlay::handleAnimateSearchResult(const platform::Notification& notification) {
  // Posted at once, not after the delay, so it comes before the map is moved.
  platform::NotificationCenter::defaultCenter().post(kGVStopTrackingLocationNotification);
  const auto* object = std::any_cast<platform::Value>(&notification.object);
  // An object that is missing or of another type becomes an empty dictionary, so the option
  // lookups need no null check.
  platform::Value options = object ? *object : platform::Value::dictionary();
  const double delay = std::max(0.0, options["delay"].asDouble());
  // The options are captured by value because the notification may be gone when the delayed call
  // runs.
  platform::RunLoop::main().performAfterDelay(this, delay, [this, options] { refreshSearchResultLayer(options); });
}

void POISearchResultOverlay::refreshSearchResultLayer(const platform::Value& options) {
  // Read again here, as the results may have changed during the delay.
  const std::vector<std::shared_ptr<JsonPOIInfo>> results =
      manager_->resultPager().visibleResults().value_or(std::vector<std::shared_ptr<JsonPOIInfo>>());
  const auto& centre = manager_->centrePOI();
  if (GVMapView* map = GVMapView::defaultMapView()) {
    if (centre) {
      // Centred on the centre place, as far out as the farthest result.
      const _ZGMapPoint c = centre->coordinate();
      int64_t dx = 0, dy = 0;
      for (const auto& place : results) {
        const _ZGMapPoint p = place->coordinate();
        // Widened to 64 bits before subtracting, so coordinates far apart cannot overflow the
        // difference.
        dx = std::max(dx, std::abs(int64_t(p.x) - c.x));
        dy = std::max(dy, std::abs(int64_t(p.y) - c.y));
      }
      // The larger distance is used on both sides to keep the centre in the middle: centre x 1000
      // with results at 900 and 1300 gives dx 300, a left edge of 700 and a width of 600.
      const GVRect rect{{int32_t(c.x - dx), int32_t(c.y - dy)}, {int32_t(2 * dx), int32_t(2 * dy)}};
      map->setVisibleMapRect(rect, platform::EdgeInsets{60, 30, 80, 30}, false);
    } else if (results.size() == 1) {
      // A single result spans no area to fit, hence the fixed scale.
      map->setCenterCoordinate(results.front()->coordinate(), kSingleResultScale, false);
    } else if (results.size() > 1) {
      _ZGMapPoint low = results.front()->coordinate(), high = low;
      for (const auto& place : results) {
        const _ZGMapPoint p = place->coordinate();
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
      }
      GVRect rect{{low.x, low.y}, {high.x - low.x, high.y - low.y}};
      // Each side is widened on its own, as results in a straight line can leave one side at zero
      // while the other is long.
      widen(rect.origin.x, rect.size.width);
      widen(rect.origin.y, rect.size.height);
      map->setVisibleMapRect(rect, platform::EdgeInsets{60, 40, 80, 40}, false);
    }
  }

  const bool showList = options["showList"].asBool();
  setNeedsAnimate(!showList);
  setHighlight(int(options["selected"].asInt()));
  // The cast turns a negative index into a huge number, so one comparison refuses both -1 and an
  // index past the end. The index counts from 0, the marker numbers from 1.
  if (needsAnimate() && unsigned(highlightIndex()) < annotationSet().size()) {
    if (GVMapView* map = GVMapView::defaultMapView()) {
      const auto& view = annotationViewSet().at(size_t(highlightIndex()));
      if (view->annotation()) map->selectAnnotation(*view->annotation(), false, false);
    }
  }
  if (showList) platform::NotificationCenter::defaultCenter().post(GVShowSearchListNotification);
}
