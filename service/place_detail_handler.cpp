/*
 * Answers requests about single places: details and map labels as deflated JSON, simple HTML
 * pages, and comments as plain JSON. answer chooses by qt between detail and label, answerPath by
 * path between comments and page. All but the label search find their place by uid; a label is
 * found by name and nearness. cardContent builds the place's dictionary for details, labels and
 * ordinary pages, adding street view data to the catalog's content.
 */
#include "service/place_detail_handler.hpp"

#include <cmath>
#include <limits>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "core/html_escape.hpp"
#include "service/place_details.hpp"

namespace {

// The type tells the reader which shape the detail has: richInfo and pinfo for a normal place, poi
// for a stop, the card content itself for a whole place.
constexpr int kTypeNormalPlace = 7;
constexpr int kTypeStop = 19;
constexpr int kTypeWholePlace = 77;
constexpr double kMetresPerDegree = 111319.49077777778;

ServiceAnswer deflatedJSON(const platform::Value& root) {
  const auto text = platform::writeJSON(root);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  const std::string& json = text.value();
  auto deflated = deflateValue(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  if (!deflated) return ServiceAnswer::dataError("the answer did not deflate");
  return ServiceAnswer::ok("application/octet-stream", std::vector<uint8_t>(deflated->begin(), deflated->end()));
}

platform::Value head(int type, int error) {
  return platform::Value::dictionary({{"error", error}, {"type", type}});
}

// A detail or label request for an unknown place gets a normal answer with error 1 and no detail,
// whereas answerPage uses notFound.
ServiceAnswer unknownPlace() {
  return deflatedJSON(platform::Value::dictionary({{"info", head(0, 1)}}));
}

// The whole text must be a number: "117.2x" is refused because strtod stops before the end.
// Infinity, NaN and values beyond the limit on either side are refused too; the limit itself is
// accepted.
std::optional<double> parseDegrees(const std::string* text, double limit) {
  if (!text || text->empty() || text->size() > 32) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

}  // namespace

ServiceAnswer PlaceDetailService::answerPath(const ServiceRequest& request) const {
  return request.path == "rich" ? answerComments(request) : answerPage(request);
}

// The coupon page exists only for places with coupons; other paths give the general page. Names,
// addresses and titles go through escapeHTML because they are put straight into the markup.
ServiceAnswer PlaceDetailService::answerPage(const ServiceRequest& request) const {
  const std::string* pid = request.value("pid");
  if (!pid || pid->empty()) return ServiceAnswer::badRequest("a place page needs pid");
  const CatalogPlace* place = placeWithUid(*pid);
  if (!place) return ServiceAnswer::notFound("no such place");
  const bool coupon = request.path == "app/poi/couponv1.html";
  if (coupon && place->couponCount <= 0) return ServiceAnswer::notFound("the place has no deals");
  std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHTML(place->name) +
                     "</title></head><body><h1>" + escapeHTML(place->name) + "</h1><p>" + escapeHTML(place->addr) + "</p>";
  if (coupon) {
    body += "<p>" + escapeHTML(place->couponTitle) + "</p><p>" + std::to_string(place->couponCount) + "张优惠券</p>";
  } else {
    platform::Value rich = cardContent(*place)["richInfo"];
    if (rich["m_intro"].isString()) body += "<p>" + escapeHTML(rich["m_intro"].asString()) + "</p>";
    if (!place->category.empty()) body += "<p>" + escapeHTML(place->category) + "</p>";
  }
  body += "</body></html>";
  return ServiceAnswer::ok("text/html; charset=utf-8", std::vector<uint8_t>(body.begin(), body.end()));
}

// The pointer leads into the catalog's list; an unknown uid gives nullptr, which callers must
// test.
const CatalogPlace* PlaceDetailService::placeWithUid(std::string_view uid) const {
  for (const CatalogPlace& place : catalog_.places()) {
    if (place.uid == uid) return &place;
  }
  return nullptr;
}

platform::Value PlaceDetailService::cardContent(const CatalogPlace& place) const {
  platform::Value content = PlaceCatalog::content(place);
  platform::Value streetView = streetViewOf(sites_, place);
  // Without a street view the xpinfo key is left out altogether, and answerDetail tests for it the
  // same way.
  if (streetView.isDictionary()) content.set("xpinfo", std::move(streetView));
  return content;
}

ServiceAnswer PlaceDetailService::answer(const ServiceRequest& request, std::string_view qt) const {
  return qt == "dt" ? answerDetail(request) : answerLabel(request);
}

ServiceAnswer PlaceDetailService::answerDetail(const ServiceRequest& request) const {
  const std::string* uid = request.value("uid");
  if (!uid || uid->empty()) return ServiceAnswer::badRequest("a detail needs uid");
  const CatalogPlace* place = placeWithUid(*uid);
  if (!place) return unknownPlace();
  platform::Value content = cardContent(*place);
  platform::Value detail = platform::Value::dictionary();
  if (place->poitype == 1 || place->poitype == 2) {
    platform::Value lines = linesThroughStop(network_, *place);
    // The size has to be read before lines is moved into content below. A station counts as a
    // transfer when more than one line passes through it.
    if (place->poitype == 2) {
      content.set("trans", lines.size() > 1);
      content.set("has_lms", true);
      detail.set("exits", exitsOfStation(catalog_, *place));
    }
    content.set("lines", std::move(lines));
    // Must come before content is moved into detail on the next step, or there would be nothing
    // left to copy from.
    if (content["xpinfo"].isDictionary()) detail.set("xpinfo", content["xpinfo"]);
    detail.set("poi", std::move(content));
    return deflatedJSON(platform::Value::dictionary({{"info", head(kTypeStop, 0)}, {"detail", std::move(detail)}}));
  }
  platform::Value richInfo = content["richInfo"].isDictionary() ? content["richInfo"] : platform::Value::dictionary();
  if (!richInfo["m_has_rich"].asInt()) {
    // Every place has at least its introduction.
    richInfo.set("m_has_rich", 1);
    // A place "星巴克" with the address "长江路" reads "星巴克位于长江路附近。"; without an address the city's name
    // takes its place.
    richInfo.set("m_intro", place->name + "位于" + (place->addr.empty() ? std::string("合肥市") : place->addr) + "附近。");
  }
  detail.set("richInfo", std::move(richInfo));
  if (content["xpinfo"].isDictionary()) detail.set("xpinfo", content["xpinfo"]);
  detail.set("pinfo", place->category.empty() ? std::string("地点") : place->category);
  return deflatedJSON(
      platform::Value::dictionary({{"info", head(kTypeNormalPlace, 0)}, {"detail", std::move(detail)}}));
}

ServiceAnswer PlaceDetailService::answerLabel(const ServiceRequest& request) const {
  const std::string* name = request.value("wd");
  const auto longitude = parseDegrees(request.value("lo"), 180);
  const auto latitude = parseDegrees(request.value("la"), 85);
  if (!name || name->empty() || !longitude || !latitude) return ServiceAnswer::badRequest("a label needs wd, lo and la");
  // Turns degrees into the Mercator metres that place positions are compared in. Longitude is a
  // plain factor, so 2 degrees give about 222639; latitude 0 gives tan(45°) = 1, whose logarithm
  // is 0, so y is 0. The formula runs to infinity at the poles, which the limit of 85 degrees
  // keeps out.
  const double x = *longitude * kMetresPerDegree;
  const double y = std::log(std::tan((*latitude + 90) * M_PI / 360)) * 180 / M_PI * kMetresPerDegree;
  const CatalogPlace* best = nullptr;
  // Starting from the reach instead of infinity drops places that are too far away in the same
  // test. A place exactly at the reach still counts, and of equally near ones the later wins.
  double bestMetres = kLabelReachMetres;
  for (const CatalogPlace& place : catalog_.places()) {
    if (place.name != *name) continue;
    const double d = std::hypot(place.point.x - x, place.point.y - y);
    if (d <= bestMetres) {
      bestMetres = d;
      best = &place;
    }
  }
  if (!best) return unknownPlace();
  return deflatedJSON(
      platform::Value::dictionary({{"info", head(kTypeWholePlace, 0)}, {"detail", cardContent(*best)}}));
}

// ids is looked up whole, as one uid. An unknown place is no error here: it gives an empty
// comment_info list.
ServiceAnswer PlaceDetailService::answerComments(const ServiceRequest& request) const {
  const std::string* type = request.value("type");
  const std::string* fields = request.value("fields");
  const std::string* ids = request.value("ids");
  if (!type || *type != "json" || !fields || *fields != "dt:comments" || !ids || ids->empty()) {
    return ServiceAnswer::badRequest("comments need type=json, fields=dt:comments and ids");
  }
  platform::Value list = platform::Value::array();
  if (const CatalogPlace* place = placeWithUid(*ids)) {
    for (const PlaceComment& comment : placeComments(*place, kMostComments)) {
      list.push(platform::Value::dictionary({{"comment_user", comment.user},
                                             {"comment_content", comment.content},
                                             {"comment_time", comment.time},
                                             {"comment_detail_url", ""}}));
    }
  }
  const auto text = platform::writeJSON(platform::Value::dictionary(
      {{"comments", platform::Value::dictionary({{"source_name", kPlaceCommentSourceName}, {"comment_info", list}})}}));
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  return ServiceAnswer::ok("application/json; charset=utf-8",
                           std::vector<uint8_t>(text.value().begin(), text.value().end()));
}
