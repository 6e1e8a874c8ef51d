/*
 * Checks the nearest-place answer from both ends: the app's GVReverseGeoCoder writes the request
 * and reads the reply, and the service code in between answers from the sample road network. askAt
 * calls the handler directly, while the last test goes through a loaded MapService to check that
 * the path is routed. The tests share one network, which holds server positions, so a place goes
 * through clientOf before it can be asked for.
 */
#include "service/reverse_geocoding_handler.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "core/place/gv_reverse_geo_coder.hpp"
#include "service/map_service.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// The local static reads the file on the first call only; later calls get the same network, so the
// place references taken by a test stay valid.
const RoadNetwork& sampleRoads() {
  static std::unique_ptr<RoadNetwork> roads = [] {
    std::string error;
    auto loaded = RoadNetwork::load(sampleDataRoot() + "data/v2/roadnet.json", error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *roads;
}

// The request the app sends for a client point, as the service sees it.
ServiceAnswer askAt(_ZGMapPoint point) {
  const std::string url = GVReverseGeoCoder::requestURL(point);
  // Cutting at "/loc?" drops whatever precedes the path, leaving the same form as the literal
  // queries in the tests below.
  const size_t path = url.find("/loc?");
  EXPECT_NE(path, std::string::npos) << url;
  const auto request = ServiceRequest::parse(url.substr(path));
  EXPECT_TRUE(request.has_value()) << url;
  return request ? answerReverseGeocoding(sampleRoads(), *request) : ServiceAnswer::badRequest("unparsed");
}

std::string bodyOf(const ServiceAnswer& answer) { return std::string(answer.body.begin(), answer.body.end()); }

_ZGMapPoint clientOf(ServerPoint p) {
  return {CoordinateTransformer::serverToClientX(p.x), CoordinateTransformer::serverToClientY(p.y)};
}

TEST(ReverseGeocodingHandlerTest, NamesTheNearestPlaceWithItsRoadAsAddress) {
  // Every place, asked for at its own position, answers itself.
  const auto& places = sampleRoads().places();
  ASSERT_FALSE(places.empty());
  std::set<std::string> roadNames;
  for (const RoadLink& link : sampleRoads().links()) roadNames.insert(link.name);
  // A stride of 37 samples the catalogue. The expected uid counts from one, so index 37 must
  // answer as "hf38".
  for (size_t i = 0; i < places.size(); i += 37) {
    const auto& [name, point] = places[i];
    const ServiceAnswer answer = askAt(clientOf(point));
    ASSERT_EQ(answer.status, 200) << answer.error;
    std::shared_ptr<JsonPOIInfo> poi = GVReverseGeoCoder::parse(bodyOf(answer));
    ASSERT_NE(poi, nullptr) << bodyOf(answer);
    EXPECT_EQ(poi->name(), name);
    EXPECT_EQ(poi->uid(), "hf" + std::to_string(i + 1));
    EXPECT_FALSE(poi->addr().empty()) << name;
    EXPECT_TRUE(roadNames.contains(poi->addr())) << poi->addr();
  }
  // The answer carries the place's own position, which the app drops.
  const std::string body = bodyOf(askAt(clientOf(places[0].second)));
  EXPECT_NE(body.find(R"("type":32)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("pointx":)" + std::to_string(places[0].second.x)), std::string::npos) << body;
}

TEST(ReverseGeocodingHandlerTest, FarFromTheCityAnswersNoResult) {
  const ServiceAnswer answer = askAt(CoordinateTransformer::coordinateToClientPoint({116.39, 39.91}));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(bodyOf(answer), R"({"info":{"error":0,"type":32},"detail":{"results":[]}})");
  EXPECT_EQ(GVReverseGeoCoder::parse(bodyOf(answer)), nullptr);
}

TEST(ReverseGeocodingHandlerTest, RefusesPositionsThatDoNotRead) {
  // These queries still parse as requests, so the 400 comes from the handler's own reading of px
  // and py. Exponents, a leading plus, trailing characters and "nan" are refused, and so is
  // latitude 89.5, short of the pole.
  for (const char* query : {"/loc?s=2", "/loc?px=117.27", "/loc?py=31.86", "/loc?px=abc&py=31.86",
                            "/loc?px=117.27&py=1e1", "/loc?px=+117.27&py=31.86", "/loc?px=181&py=31.86",
                            "/loc?px=117.27&py=89.5", "/loc?px=117.27&py=31.86x", "/loc?px=nan&py=31.86",
                            "/loc?px=&py=31.86"}) {
    const auto request = ServiceRequest::parse(query);
    ASSERT_TRUE(request.has_value()) << query;
    EXPECT_EQ(answerReverseGeocoding(sampleRoads(), *request).status, 400) << query;
  }
}

TEST(ReverseGeocodingHandlerTest, TheServiceRoutesTheLocationPath) {
  std::string error;
  auto service = MapService::load(sampleDataRoot(), error);
  ASSERT_NE(service, nullptr) << error;
  // The "&" straight after "?" leaves an empty parameter, which the request parser has to
  // tolerate.
  const ServiceAnswer answer = service->answer("/loc?&s=2&fm=0&npois=1&enable_xp=1&px=117.270000&py=31.860000", 0);
  ASSERT_EQ(answer.status, 200) << answer.error;
  EXPECT_NE(GVReverseGeoCoder::parse(bodyOf(answer)), nullptr) << bodyOf(answer);
}

}  // namespace
