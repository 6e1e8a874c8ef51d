#pragma once
// What the place cards read of a sample place beyond its search record, all following from the
// place's id and the sample data alone, so every run answers alike:
//   - the rich details a search record carries for the places with comment figures (an
//     introduction, the best comment, a one-line summary of the comments);
//   - the comments of a place (the rich-information server's "rich?type=json&fields=dt:comments");
//   - the lines through a transit stop and, for a subway station, its exits with the named places
//     near each;
//   - the street view of a place: the nearest sample panorama within kStreetViewReachMetres.
//
// Read-only; any thread.
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/place_catalog.hpp"
#include "service/streetview/panorama_sites.hpp"

struct PlaceComment {
  std::string user;
  std::string time;
  std::string content;
};

// The rich-information server's name for the site its comments come from.
inline constexpr std::string_view kPlaceCommentSourceName = "Corvath点评";

// Adds to a place's content what its cards show: a phone number for the places of a category
// (two numbers, ";"-separated, for hotels and hospitals), and "m_has_rich", "m_intro",
// "m_poi_info", "m_best_comment" and "m_comment" in the "richInfo" of a place with comment figures.
void addCardDetails(platform::Value& content, const CatalogPlace& place);

// The place's comments, newest first: as many as its comment count says, at most `most`.
std::vector<PlaceComment> placeComments(const CatalogPlace& place, size_t most);

// The lines through a stop (name, uid, from, to, satime, eatime), in the network's order.
platform::Value linesThroughStop(const RoadNetwork& network, const CatalogPlace& stop);

// A subway station's exits ("A口" …), each with the names of the places nearest to it.
platform::Value exitsOfStation(const PlaceCatalog& catalog, const CatalogPlace& station);

inline constexpr double kStreetViewReachMetres = 150;
// {"svid", "x", "y"} of the nearest panorama within reach; null when there is none.
platform::Value streetViewOf(const PanoramaSites* sites, const CatalogPlace& place);
