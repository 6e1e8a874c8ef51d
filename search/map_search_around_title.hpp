#pragma once
// The title of the main map screen's search-around bar: what the last search around a point
// looked for, the answer's category name or, when the answer names none, the user's keyword.
// The bar belongs to the application's main screen, which plugs in how it is refreshed; the
// screens that put results around a point on the map (the result list, the nearby search screen,
// the nearby page, the discover page) call `refresh` as they do. With nothing plugged in,
// `refresh` does nothing.
//
// Main thread only.
#include <functional>
#include <string>

class POISearchDataManager;

struct MapSearchAroundTitle {
  // Renames the bar after the place search and shows its list button exactly when asked to.
  using Refresher = std::function<void(bool showListButton)>;
  static void setRefresher(Refresher refresher);
  static void refresh(bool showListButton);

  // `catalog_name`, or `userQueryKeyword` when that is missing or empty.
  static std::string titleOf(const POISearchDataManager& search);
};
