/*
 * Answers the street-view requests by path: answer() picks a method, which checks its parameters,
 * finds the panorama and hands the work to the document, image or recommendation code. The checks
 * share one pattern, in which a helper fills a `refusal` and the method returns it at once. Wrong
 * or missing parameters give a bad request, unknown ids not found, and failed encoding a data
 * error. The panorama list is loaded once through load(), while images_ keeps the pictures between
 * requests.
 */
#include "service/streetview_handler.hpp"

#include <filesystem>
#include <system_error>

#include "core/nsdata_gzip.hpp"
#include "service/streetview/street_view_documents.hpp"
#include "service/streetview/street_view_recommendations.hpp"

namespace {

constexpr const char* kCubeModelType = "mobile-cube";

// "fm=1" asks for a zlib-deflated body; "fm=0" for the plain text.
ServiceAnswer xmlAnswer(const std::string& xml, const ServiceRequest& request) {
  // The parameter is required: a request without it is refused rather than given plain text.
  const std::string* fm = request.value("fm");
  if (!fm || (*fm != "0" && *fm != "1")) return ServiceAnswer::badRequest("fm must be 0 or 1");
  std::vector<uint8_t> body(xml.begin(), xml.end());
  if (*fm == "1") {
    auto deflated = deflateValue(body);
    if (!deflated) return ServiceAnswer::dataError("the answer could not be deflated");
    // The deflated body is sent as plain bytes under another content type, so the client has to
    // know from its own "fm=1" that it must inflate it.
    return ServiceAnswer::ok("application/octet-stream", std::vector<uint8_t>(deflated->begin(), deflated->end()));
  }
  return ServiceAnswer::ok("text/xml; charset=utf-8", std::move(body));
}

// Takes the picture by value so that its bytes can be moved into the answer.
ServiceAnswer jpegAnswer(std::optional<std::vector<uint8_t>> jpeg) {
  if (!jpeg) return ServiceAnswer::dataError("the image could not be encoded");
  return ServiceAnswer::ok("image/jpeg", std::move(*jpeg));
}

// True means go on; `refusal` is written only when the result is false. A missing type is the
// caller's mistake, while another type is a valid question about something not held here.
bool cubeModel(const ServiceRequest& request, ServiceAnswer& refusal) {
  const std::string* mtype = request.value("mtype");
  if (!mtype) {
    refusal = ServiceAnswer::badRequest("mtype is missing");
    return false;
  }
  if (*mtype != kCubeModelType) {
    refusal = ServiceAnswer::notFound("only cube panoramas are here");
    return false;
  }
  return true;
}


std::string panoramaListPath(const std::string& dataRoot) {
  std::string root = dataRoot;
  // "data" and "data/" lead to the same file, and an empty root gives a path relative to the
  // working directory.
  if (!root.empty() && root.back() != '/') root += '/';
  return root + "streetview/panoramas.json";
}

}  // namespace

bool StreetViewService::present(const std::string& dataRoot) {
  std::error_code ignored;
  // The error_code form doesn't throw on a file system error; such a path counts as absent. Only
  // existence is tested, so a malformed file is noticed first in load().
  return std::filesystem::exists(panoramaListPath(dataRoot), ignored);
}

std::unique_ptr<StreetViewService> StreetViewService::load(const std::string& dataRoot, std::string& error) {
  auto sites = PanoramaSites::load(panoramaListPath(dataRoot), error);
  // Null means failure, with the reason left in `error` by PanoramaSites::load().
  if (!sites) return nullptr;
  return std::make_unique<StreetViewService>(std::move(*sites));
}

// Must name the same paths as answer(): one added only there would not be claimed here, and one
// added only here would end in its not-found answer. Paths come without a leading slash.
bool StreetViewService::handles(std::string_view path) {
  return path == "sv" || path == "photos" || path == "mthumb" || path == "mmthumb" || path == "multile" ||
         path == "image" || path == "svtopic" || path.starts_with("svpic/");
}

ServiceAnswer StreetViewService::answer(const ServiceRequest& request) {
  const std::string& path = request.path;
  if (path == "sv") return answerStreetInfo(request);
  if (path == "photos") return answerPhotos(request);
  if (path == "svtopic") return answerTopic(request);
  if (path.starts_with("svpic/")) return answerRecommendationPicture(request);
  if (path == "mthumb") return answerThumb(request);
  if (path == "mmthumb") return answerPlaceThumb(request);
  if (path == "multile") return answerTiles(request);
  if (path == "image") return answerImage(request);
  return ServiceAnswer::notFound("no street-view endpoint here");
}

// A null result means `refusal` is filled and ready to return; on success it is left untouched.
const PanoramaSite* StreetViewService::site(const ServiceRequest& request, ServiceAnswer& refusal) const {
  const std::string* svid = request.value("svid");
  if (!svid || svid->empty()) {
    refusal = ServiceAnswer::badRequest("svid is missing");
    return nullptr;
  }
  const PanoramaSite* found = sites_.find(*svid);
  if (!found) refusal = ServiceAnswer::notFound("no panorama of that svid");
  return found;
}

ServiceAnswer StreetViewService::answerStreetInfo(const ServiceRequest& request) {
  ServiceAnswer refusal;
  const PanoramaSite* found = site(request, refusal);
  if (!found) return refusal;
  return xmlAnswer(streetInfoDocument(sites_, *found), request);
}

ServiceAnswer StreetViewService::answerPhotos(const ServiceRequest& request) {
  const std::string* id = request.value("id");
  if (!id || id->empty()) return ServiceAnswer::badRequest("id is missing");
  const std::string* output = request.value("output");
  // The form of the request is checked before the id is compared, so a wrong "output" is a bad
  // request even for an unknown list.
  if (!output || *output != "xml") return ServiceAnswer::badRequest("output must be xml");
  if (*id != kSampleScenicId) return ServiceAnswer::notFound("no photo list of that id");
  return xmlAnswer(photosDocument(sites_), request);
}

ServiceAnswer StreetViewService::answerThumb(const ServiceRequest& request) {
  ServiceAnswer refusal;
  const PanoramaSite* found = site(request, refusal);
  if (!found) return refusal;
  if (!cubeModel(request, refusal)) return refusal;
  const std::string* level = request.value("level");
  // The range 0 to 0 admits a single level, since the thumbnail exists in one size.
  if (!level || !parseDecimal(*level, 0, 0)) return ServiceAnswer::badRequest("level must be 0");
  return jpegAnswer(images_.thumbnail(*found));
}

// Unlike the thumbnail and tile requests this one asks for no "mtype", so the request built in
// answerRecommendationPicture() can leave it out.
ServiceAnswer StreetViewService::answerPlaceThumb(const ServiceRequest& request) {
  ServiceAnswer refusal;
  const PanoramaSite* found = site(request, refusal);
  if (!found) return refusal;
  const std::string* width = request.value("width");
  const std::string* height = request.value("height");
  if (!width || !height || !parseDecimal(*width, 1, 2048) || !parseDecimal(*height, 1, 2048)) {
    return ServiceAnswer::badRequest("width and height must be 1 to 2048");
  }
  // Both texts passed the same range check above, so parsing them again is certain to give a
  // value.
  return jpegAnswer(images_.picture(*found, static_cast<int>(*parseDecimal(*width, 1, 2048)),
                                    static_cast<int>(*parseDecimal(*height, 1, 2048))));
}

ServiceAnswer StreetViewService::answerTiles(const ServiceRequest& request) {
  ServiceAnswer refusal;
  const PanoramaSite* found = site(request, refusal);
  if (!found) return refusal;
  if (!cubeModel(request, refusal)) return refusal;
  const std::string* tiles = request.value("tiles");
  if (!tiles) return ServiceAnswer::badRequest("tiles is missing");
  // The whole list is checked before any tile is drawn, so a single bad key refuses the batch
  // without image work.
  const auto keys = parseTileKeys(*tiles);
  if (!keys) return ServiceAnswer::badRequest("tiles must be 1 to 32 keys level_column_row within the grid");
  std::vector<std::vector<uint8_t>> images;
  for (const CubeTileKey& key : *keys) {
    auto jpeg = images_.tile(*found, key);
    // One failed tile fails the batch: the body identifies tiles by position alone, so leaving one
    // out would shift those after it.
    if (!jpeg) return ServiceAnswer::dataError("a tile could not be encoded");
    images.push_back(std::move(*jpeg));
  }
  return ServiceAnswer::ok("application/octet-stream", tileBatchBody(images));
}

// "svpic/<svid>.jpg": the recommendations' picture of a panorama, a file name of its own so that
// the app keeps one picture a spot.
ServiceAnswer StreetViewService::answerRecommendationPicture(const ServiceRequest& request) {
  // "svpic/abc.jpg" becomes "abc.jpg" here and "abc" below. The suffix test has to come before the
  // resize, as it guarantees the four characters that are cut.
  std::string name = request.path.substr(std::string_view("svpic/").size());
  if (!name.ends_with(".jpg")) return ServiceAnswer::notFound("no such picture");
  name.resize(name.size() - 4);
  // The name goes unescaped into the request text below, so it has to be a svid from the list
  // first.
  if (!sites_.find(name)) return ServiceAnswer::notFound("no panorama of that svid");
  // Going through the ordinary place picture keeps one drawing path, and a direct request for the
  // same panorama at 200 by 140 shares its cached JPEG.
  const auto thumb = ServiceRequest::parse("/mmthumb?from=iOS&svid=" + name + "&width=200&height=140");
  if (!thumb) return ServiceAnswer::badRequest("bad svid");
  return answerPlaceThumb(*thumb);
}

ServiceAnswer StreetViewService::answerTopic(const ServiceRequest& request) {
  const std::string* road = request.value("road");
  if (!road) return ServiceAnswer::badRequest("no road");
  const std::string page = streetViewTopicPage(sites_, *road, base_);
  // The page is empty for another street and also when there are no panoramas at all; both are
  // answered as not found.
  if (page.empty()) return ServiceAnswer::notFound("no topic of that street");
  return ServiceAnswer::ok("text/html; charset=utf-8", std::vector<uint8_t>(page.begin(), page.end()));
}

// Takes no size or type: the exhibit is the front face at its full level 0 size, 512 by 512.
ServiceAnswer StreetViewService::answerImage(const ServiceRequest& request) {
  ServiceAnswer refusal;
  const PanoramaSite* found = site(request, refusal);
  if (!found) return refusal;
  return jpegAnswer(images_.exhibit(*found));
}
