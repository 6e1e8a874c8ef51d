/*
 * Turns the panorama list into the recommendation JSON and the HTML topic page. For the JSON,
 * spotPlaces() names the whole walk first, then the sites outside the scenic area become spots
 * with coordinates converted from metres to degrees and a bearing from alongTheWalk(). The links
 * made by thumbnail() and topicURL() lead back to the service itself, under "svpic/" and
 * "svtopic". Both helpers append directly to `base`, which must therefore end in a slash.
 */
#include "service/streetview/street_view_recommendations.hpp"

#include <cmath>
#include <vector>

#include "core/html_escape.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "service/streetview/street_view_documents.hpp"

namespace {

constexpr double kMetresPerDegree = 111319.49077777778;
constexpr double kPiRadians = 3.14159265358979323846;

// Longitude is linear in x on this map: 111319.49 metres east are one degree.
double longitudeOf(double x) { return x / kMetresPerDegree; }
// The inverse of the spherical Mercator projection. For y = 0 the exponential is 1, its arc
// tangent a quarter of pi, and 90 - 90 gives the equator.
double latitudeOf(double y) { return std::atan(std::exp(y / kMetresPerDegree * kPiRadians / 180)) * 360 / kPiRadians - 90; }

std::string thumbnail(const std::string& base, const std::string& svid) { return base + "svpic/" + svid + ".jpg"; }

// Each spot is named after the nearest place that no spot before it took.
std::vector<const PanoramaPlace*> spotPlaces(const PanoramaSites& sites) {
  // Holds one entry for each site in walking order, so the caller can use the site's index. An
  // entry is null when the site has no places or earlier sites took all their names.
  std::vector<const PanoramaPlace*> chosen;
  for (const PanoramaSite& site : sites.sites) {
    const PanoramaPlace* nearest = nullptr;
    for (const PanoramaPlace& place : site.places) {
      bool taken = false;
      // Names are compared, not pointers, because each site has its own copy of a place.
      for (const PanoramaPlace* earlier : chosen) taken = taken || (earlier && earlier->name == place.name);
      if (!taken && (!nearest || place.distanceMeters < nearest->distanceMeters)) nearest = &place;
    }
    chosen.push_back(nearest);
  }
  return chosen;
}

// The compass bearing down the street from a panorama toward the end of the walk (where the
// scenic area lies): the way a spot is looked at.
double alongTheWalk(const PanoramaSites& sites, size_t index) {
  // The last panorama has no next one, so it takes the direction from the one before it: of three
  // sites, index 2 looks from 1 to 2. A single site gives no distance and hence 0.
  const size_t next = index + 1 < sites.sites.size() ? index + 1 : index;
  const size_t from = next == index && index > 0 ? index - 1 : index;
  const double east = sites.sites[next].x - sites.sites[from].x;
  const double north = sites.sites[next].y - sites.sites[from].y;
  if (east == 0 && north == 0) return 0;
  // East comes first in atan2, which makes 0 north and 90 east. Due west comes out as -90 and is
  // turned into 270 below.
  const double degrees = std::atan2(east, north) * 180 / kPiRadians;
  return degrees < 0 ? degrees + 360 : degrees;
}

std::string topicURL(const PanoramaSites& sites, const std::string& base) {
  return base + "svtopic?road=" + platform::escapeURLArgument(sites.roadName);
}

}  // namespace

std::string streetViewRecommendationDocument(const PanoramaSites& sites, const std::string& base, int version) {
  using platform::Value;
  const ScenicArea area = scenicAreaOf(sites);
  Value spots = Value::array();
  const auto places = spotPlaces(sites);
  for (size_t i = 0; i < sites.sites.size(); ++i) {
    if (area.contains(static_cast<int>(i))) continue;
    const PanoramaSite& site = sites.sites[i];
    // When every nearby name is taken, the name comes from sceneName(), which may repeat one used
    // by an earlier spot.
    const std::string name = places[i] ? places[i]->name : sceneName(sites, site);
    Value spot = Value::dictionary({{"svid", site.svid},
                                    {"name", name},
                                    {"pointx", longitudeOf(site.x)},
                                    {"pointy", latitudeOf(site.y)},
                                    {"photo", thumbnail(base, site.svid)},
                                    {"des", sites.roadName + "上的" + name},
                                    {"ha", std::round(alongTheWalk(sites, i))},
                                    {"va", 0},
                                    {"addr", "合肥市" + sites.roadName},
                                    {"uid", "sv" + site.svid},
                                    {"poitype", 0}});
    spots.push(std::move(spot));
  }
  Value scenics = Value::array({Value::dictionary({{"city", "合肥"}, {"list", std::move(spots)}})});
  // The topic's picture is the gate panorama; without an area it is the first of the walk.
  const std::string gate = area.gateIndex >= 0 ? sites.sites[static_cast<size_t>(area.gateIndex)].svid
                                               : (sites.sites.empty() ? std::string() : sites.sites.front().svid);
  Value topics = Value::array({Value::dictionary(
      {{"title", sites.roadName + "街景专题"},
       {"list", Value::array({Value::dictionary({{"weburl", topicURL(sites, base)},
                                                 {"image", thumbnail(base, gate)},
                                                 {"subtitle", "漫步" + sites.roadName}})})}})});
  Value detail = Value::dictionary({{"version", version},
                                    {"notify", true},
                                    {"ad", "街景推荐：" + std::to_string(sites.sites.size()) + "处实景"},
                                    {"slogan", "掌上看中国"},
                                    {"topics", std::move(topics)},
                                    {"scenics", std::move(scenics)}});
  auto text = platform::writeJSON(Value::dictionary({{"detail", std::move(detail)}}));
  // An empty text tells the caller that the JSON could not be written.
  return text.ok() ? *text : std::string();
}

std::string streetViewTopicPage(const PanoramaSites& sites, const std::string& road, const std::string& base) {
  // The match is exact, so `road` must arrive already decoded from the form topicURL() gave it.
  if (road != sites.roadName || sites.sites.empty()) return {};
  const std::string title = "漫步" + sites.roadName;
  // This link already holds an escaped street name and is escaped once more as the "url" argument.
  // Its own "?", "=" and "%" thus survive when the outer query is split, and one decoding gives
  // the link back.
  const std::string shareLink = topicURL(sites, base);
  const std::string share = "svtopic?id=diaoyudaofenxiang&title=" + platform::escapeURLArgument(title) +
                            "&desc=" + platform::escapeURLArgument("一起看看" + sites.roadName + "的街景") +
                            "&HJdesc=" + platform::escapeURLArgument(sites.roadName + "，" + std::to_string(sites.sites.size()) + "处街景") +
                            "&url=" + platform::escapeURLArgument(shareLink) +
                            "&img=" + platform::escapeURLArgument(thumbnail(base, sites.sites.front().svid));
  const std::string rename = "svtopic?id=namechange&title=" + platform::escapeURLArgument(sites.roadName + "街景");
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHTML(title) +
                     "</title><style>body{font-family:sans-serif;margin:12px}li{margin:6px 0}"
                     "a.button{display:inline-block;padding:8px 14px;background:#3478c8;color:#fff;text-decoration:none;"
                     "border-radius:4px;margin-right:8px}</style></head><body>";
  html += "<h2>" + escapeHTML(title) + "</h2><p>" + escapeHTML(sites.roadName) + "沿街" + std::to_string(sites.sites.size()) +
          "处街景，从西向东：</p><ol>";
  // The list covers the whole walk, the scenic area included, and takes its names from
  // sceneName(), so they can differ from the spot names in the JSON.
  for (const PanoramaSite& site : sites.sites) html += "<li>" + escapeHTML(sceneName(sites, site)) + "</li>";
  // URL escaping was done for the arguments; the HTML escaping here is for the "&" between them
  // and the quotes around the attribute.
  html += "</ol><p><a class=\"button\" id=\"share\" href=\"" + escapeHTML(share) + "\">分享</a>";
  html += "<a class=\"button\" id=\"rename\" href=\"" + escapeHTML(rename) + "\">换个标题</a></p></body></html>";
  return html;
}
