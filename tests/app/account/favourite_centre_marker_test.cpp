// The account's launch glue hands the favourites to the search results: the centre of a search
// around a favourite place is drawn by the favourites overlay alone, not once more as a result.
#include <gtest/gtest.h>

#include "account/favorites/favorite_data_manager.hpp"
#include "app/account/account_screens.hpp"
#include "core/place/json_poi_info.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

std::shared_ptr<JsonPOIInfo> placeNamed(const char* name, int x) {
  return JsonPOIInfo::initWithContent(
      platform::Value::dictionary({{"uid", name}, {"name", name}, {"pointx", x}, {"pointy", 4439504}}));
}

TEST(FavouriteCentreMarkerTest, AFavouriteCentreGetsNoResultMarker) {
  testsupport::TemporarySandbox sandbox;
  plugAccountScreens();
  ASSERT_TRUE(FavoriteDataManager::defaultManager()->addPOI(placeNamed("公司", 12958159)));

  auto manager = POISearchDataManager::create();
  POISearchResultOverlay overlay(manager);
  for (const auto& [centre, markers] : {std::pair{placeNamed("公司", 12958159), size_t(0)},
                                        std::pair{placeNamed("别处", 12968159), size_t(1)}}) {
    manager->setCentrePOI(centre);
    overlay.doLoad();
    EXPECT_EQ(overlay.annotationSet().size(), markers) << centre->name();
  }
  POISearchResultOverlay::setFavoriteQuery({});
}

}  // namespace
