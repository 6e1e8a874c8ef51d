#pragma once
// Place search of the route and place server, over the sample city's places (place_catalog.hpp):
//   "?qt=mpoi&…&rn=&pn=&c=&wd=&rl=&b=x0,y0,x1,y1&cpos=x,y&nf=&nj=[&ext=][&dc=1][&owd=]"
//       a keyword search in a city, ranked by how well the name fits and then by the distance
//       from the middle of the visible rectangle ("ext=1": nearest the user's cpos first);
//   "?qt=rn&…&r=&rn=&pn=&c=&wd=&px=&py=&nf=[&uwd=][&ext=][&dc=1][&owd=]"
//       a search around a centre within r metres, widened (3, 5, 10 km) when nothing lies
//       within it; with rn=1 and dc=1 it is the coupon count;
//   "?qt=synmks&…&c=&wd=&b=&mp=" the dots of a rectangle (c and wd in GB 18030), at most mp.
// A keyword matches a place by its Chinese name (whole, start, inside), by the pinyin or the
// initials of the name, and by a category or sub-category word. Answers are the JSON forms the
// app's parser reads ({"info": {...}, "detail": {...}}), zlib-deflated: a page of places (type
// 6) with its totals, fold, sub-categories, sort options and covered radius; the other cities
// that have the keyword (type 8, other_city_places.hpp) when the searched city has none, else
// correction hints; the city (type 9) when the keyword names the sample city or a district of it;
// a page of a further city's places when the request names one; and, for a city the service does
// not know, the cities that have the keyword (type 8) or an empty page. A malformed request gets 400.
//
// Read-only after construction; any thread.
#include <string>
#include <string_view>

#include "service/bus_lines.hpp"
#include "service/other_city_places.hpp"
#include "service/place_catalog.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class PlaceSearchService {
 public:
  // Most places a page may ask for.
  static constexpr int64_t kMaximumPageSize = 100;

  PlaceSearchService(const RoadNetwork& network, const std::string& dataDirectory);

  static bool handles(std::string_view qt) { return qt == "mpoi" || qt == "rn" || qt == "synmks"; }
  ServiceAnswer answer(const ServiceRequest& request, std::string_view qt) const;

  const PlaceCatalog& catalog() const { return catalog_; }
  // The bus and metro lines whose first page a keyword search in the sample city hands over
  // ("linetotal" and detail "lines"); none without them.
  void setBusLines(const BusLines* lines) { busLines_ = lines; }

 private:
  ServiceAnswer answerSearch(const ServiceRequest& request, bool around) const;
  ServiceAnswer answerDots(const ServiceRequest& request) const;

  PlaceCatalog catalog_;
  OtherCityPlaces otherCities_;
  const BusLines* busLines_ = nullptr;
};
