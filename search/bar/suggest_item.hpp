#pragma once
// SuggestItem: one row of the suggestion list: a favourite place, an entry of the search or nearby
// history, an end point of the route or taxi history, or an online suggestion (also a recognised
// voice text put in by the search bar). Plain value over shared records; main thread only.
#include <memory>
#include <string>

#include "core/place/gv_point_info.hpp"
#include "core/place/json_poi_info.hpp"

enum class SuggestItemKind { Favorite, History, RouteHistory, Online };

struct SuggestItem {
  SuggestItemKind kind = SuggestItemKind::Online;
  std::shared_ptr<JsonPOIInfo> place;   // a favourite
  std::shared_ptr<GVPointInfo> point;   // every other kind

  static SuggestItem favorite(std::shared_ptr<JsonPOIInfo> place) { return {SuggestItemKind::Favorite, std::move(place), nullptr}; }
  static SuggestItem of(SuggestItemKind kind, std::shared_ptr<GVPointInfo> point) { return {kind, nullptr, std::move(point)}; }

  bool isPlace() const { return place != nullptr; }
  std::string name() const { return place ? place->name() : point ? point->name() : std::string(); }
  std::string addr() const { return place ? place->addr() : point ? point->addr() : std::string(); }
  // The city an online suggestion names (its user object "city"), or empty.
  std::string city() const;
};
