#pragma once
// The street-view servers' requests, answered from the sample panoramas
// ("<data root>/streetview/panoramas.json", written by tools/streetview_panoramas):
//   "sv?svid=S&fm=F"                         street information XML (zlib-deflated when F is 1)
//   "photos?id=I&fm=F&output=xml"            the street's photo list XML (deflated when F is 1)
//   "mthumb?svid=S&x=0&y=0&level=0&size=0&mtype=mobile-cube"   the thumbnail JPEG
//   "mmthumb?from=iOS&svid=S&width=W&height=H"   the same thumbnail for a place card
//   "multile?svid=S&tiles=L_C_R,…&mtype=mobile-cube"           a tile batch
//   "image?svid=S&source=vurn&type=exhibit"  a park photo JPEG
//   "svtopic?road=R"                         the recommendations' topic page of the street (HTML)
//   "svpic/S.jpg"                            the recommendations' picture of a panorama
// The panoramas are cubes: "mtype=mobile" (a sphere) finds nothing.
//
// Any thread: the sites are read-only and the image cache locks itself.
#include <memory>
#include <string>
#include <string_view>

#include "service/service_answer.hpp"
#include "service/service_request.hpp"
#include "service/streetview/panorama_sites.hpp"
#include "service/streetview/street_view_images.hpp"

class StreetViewService {
 public:
  // Null, with the reason, when the data root holds no panorama list or a malformed one.
  static std::unique_ptr<StreetViewService> load(const std::string& dataRoot, std::string& error);
  // Whether the data root holds a panorama list at all.
  static bool present(const std::string& dataRoot);
  explicit StreetViewService(PanoramaSites sites) : sites_(std::move(sites)) {}

  static bool handles(std::string_view path);
  ServiceAnswer answer(const ServiceRequest& request);
  const PanoramaSites& sites() const { return sites_; }
  // The service's own address, which the topic page's links name.
  void setBaseAddress(std::string base) { base_ = std::move(base); }

 private:
  ServiceAnswer answerStreetInfo(const ServiceRequest& request);
  ServiceAnswer answerPhotos(const ServiceRequest& request);
  ServiceAnswer answerThumb(const ServiceRequest& request);
  ServiceAnswer answerPlaceThumb(const ServiceRequest& request);
  ServiceAnswer answerTiles(const ServiceRequest& request);
  ServiceAnswer answerImage(const ServiceRequest& request);
  ServiceAnswer answerTopic(const ServiceRequest& request);
  ServiceAnswer answerRecommendationPicture(const ServiceRequest& request);
  // The site the request's "svid" names, or the refusal.
  const PanoramaSite* site(const ServiceRequest& request, ServiceAnswer& refusal) const;

  PanoramaSites sites_;
  StreetViewImages images_;
  std::string base_;
};
