#pragma once
// What the place cards ask of the servers, answered from the sample city's places
// (place_catalog.hpp, place_details.hpp):
//   "?qt=dt&s=2&fm=1&enable_xp=1&uid=U&tp=T&…"   a place's detail, zlib-deflated JSON: type 19
//       for a transit stop (detail "poi" with its "lines"; a subway station also its "exits"),
//       type 7 for any other place (detail "xpinfo", "richInfo", "pinfo");
//   "?qt=mbase&ver=1&…&wd=NAME&lo=LON&la=LAT&…"   the place of a map label (wd in GB 18030), the
//       nearest of that name within kLabelReachMetres: type 77 with the place as detail;
//   "rich?type=json&fields=dt:comments&ids=U"      the comments of a place, plain JSON
//       {"comments": {"source_name", "comment_info": [...]}}, at most kMostComments;
//   "app/poi/detail.html?pid=U", "app/poi/couponv1.html?pid=U"   the mobile web pages of a place
//       and of its deals (HTML, the texts escaped); 404 for an unknown place or one without deals.
// Each place may carry "xpinfo" (the nearest sample panorama, whose thumbnail the street-view
// service answers at "mmthumb"). An unknown place is answered with error 1 (the comments: an
// empty list); a malformed request gets 400.
//
// Read-only after construction; any thread.
#include <string_view>

#include "service/place_catalog.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"
#include "service/streetview/panorama_sites.hpp"

class PlaceDetailService {
 public:
  static constexpr double kLabelReachMetres = 1000;
  static constexpr size_t kMostComments = 50;

  // `sites` may be null (no sample panoramas: no place has a street view).
  PlaceDetailService(const PlaceCatalog& catalog, const RoadNetwork& network, const PanoramaSites* sites)
      : catalog_(catalog), network_(network), sites_(sites) {}

  static bool handles(std::string_view qt) { return qt == "dt" || qt == "mbase"; }
  static bool handlesPath(std::string_view path) {
    return path == "rich" || path == "app/poi/detail.html" || path == "app/poi/couponv1.html";
  }
  ServiceAnswer answer(const ServiceRequest& request, std::string_view qt) const;
  // The comments or a web page, by path.
  ServiceAnswer answerPath(const ServiceRequest& request) const;
  ServiceAnswer answerComments(const ServiceRequest& request) const;

  // The content of a place as the cards receive it: the search record with its street view.
  platform::Value cardContent(const CatalogPlace& place) const;

 private:
  ServiceAnswer answerDetail(const ServiceRequest& request) const;
  ServiceAnswer answerLabel(const ServiceRequest& request) const;
  ServiceAnswer answerPage(const ServiceRequest& request) const;
  const CatalogPlace* placeWithUid(std::string_view uid) const;

  const PlaceCatalog& catalog_;
  const RoadNetwork& network_;
  const PanoramaSites* sites_;
};
