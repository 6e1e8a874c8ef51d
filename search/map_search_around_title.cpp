/*
 * Holds the one refresh callback for the search-around bar and works out the bar's title from the
 * last search.
 */
#include "search/map_search_around_title.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "search/poi_search_data_manager.hpp"

namespace {

// Built on first use, so setRefresher works even during static initialisation.
MapSearchAroundTitle::Refresher& mapSearchAroundRefresher() {
  static platform::NeverDestroyed<MapSearchAroundTitle::Refresher> refresher;
  return *refresher;
}

}  // namespace

void MapSearchAroundTitle::setRefresher(Refresher refresher) { mapSearchAroundRefresher() = std::move(refresher); }

void MapSearchAroundTitle::refresh(bool showListButton) {
  // An empty std::function tests false, which makes the call a no-op until a refresher is set.
  if (const Refresher& refresher = mapSearchAroundRefresher()) refresher(showListButton);
}

std::string MapSearchAroundTitle::titleOf(const POISearchDataManager& search) {
  if (const auto& category = search.catalog_name(); category && !category->empty()) return *category;
  return search.userQueryKeyword().value_or(std::string());
}
