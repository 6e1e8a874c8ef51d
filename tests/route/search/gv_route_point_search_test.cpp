// The route end point search: the request's form, the unwrapping of the callback, degrees to map
// points, and which callback each answer kind reaches (points, other cities, failure).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/gv_connection_item.hpp"
#include "platform/foundation/settings.hpp"
#include "route/search/gv_route_point_search.hpp"

namespace {

struct Recorder : GVRoutePointSearchDelegate {
  // The callbacks append instead of assigning, so a second callback for one answer would show as
  // "points;failed;" and fail the comparison.
  std::string outcome;
  std::vector<std::shared_ptr<GVPointInfo>> points;
  std::vector<platform::Value> cities;
  void routePointSearchDidFindPoints(GVRoutePointSearch&, const std::vector<std::shared_ptr<GVPointInfo>>& p) override {
    outcome += "points;";
    points = p;
  }
  void routePointSearchDidFindPointsInOtherCity(GVRoutePointSearch&, const std::vector<platform::Value>& c) override {
    outcome += "cities;";
    cities = c;
  }
  void routePointSearchDidFailWithError(GVRoutePointSearch&, const std::optional<platform::Error>&) override {
    outcome += "failed;";
  }
};

// Makes a finished item with this body; the text may be empty, which gives an item with an empty
// body.
std::shared_ptr<GVConnectionItem> answered(std::string_view text) {
  auto item = std::make_shared<GVConnectionItem>();
  item->setResponseData(platform::Data(text.begin(), text.end()));
  return item;
}

TEST(GVRoutePointSearch, UnwrapsTheCallbackOrTakesTheWholeText) {
  const std::string json = R"({"pois":[]})";
  // Everything up to and including the callback head is dropped, and so is the closing bracket. A
  // text without the head passes through unchanged.
  EXPECT_EQ(GVRoutePointSearch::unwrap("x" + std::string(GVRoutePointSearch::kCallbackHead) + json + ")"), json);
  EXPECT_EQ(GVRoutePointSearch::unwrap(json), json);
  // Nothing follows the head here, so there is no closing bracket to cut off, and the result is
  // empty.
  EXPECT_EQ(GVRoutePointSearch::unwrap("x" + std::string(GVRoutePointSearch::kCallbackHead)), "");
}

TEST(GVRoutePointSearch, DegreesBecomeEngineUnits) {
  const _ZGMapPoint point = GVRoutePointSearch::mapPointFromDegrees(116.397, 39.908);
  // The map is 268435456 (2 to the 28th) units wide and starts at longitude -180. 116.397 + 180 is
  // 296.397, which gives about 221009621.8, and the cast cuts it to 221009621.
  EXPECT_EQ(point.x, static_cast<int32_t>(296.397 / 360.0 * 268435456.0));
  // The Mercator formula, with y counted from the top: a northern latitude gives a value below
  // half of the map's height.
  const double y =
      (180.0 - std::log(std::tan((39.908 + 90.0) * std::numbers::pi / 360.0)) * 180.0 / std::numbers::pi) / 360.0 *
      268435456.0;
  EXPECT_EQ(point.y, static_cast<int32_t>(y));
  // A place from an answer carries degrees and must land on the same map point as the direct
  // conversion.
  const auto candidate = GVRoutePointSearch::pointFromPOI(platform::Value::dictionary(
      {{"uid", "u"}, {"name", "n"}, {"addr", "a"}, {"pointx", 116.397}, {"pointy", 39.908}}));
  EXPECT_EQ(candidate->name(), "n");
  EXPECT_EQ(candidate->addr(), "a");
  EXPECT_EQ(candidate->uid(), std::optional<std::string>("u"));
  EXPECT_EQ(candidate->mapPoint(), point);
}

TEST(GVRoutePointSearch, RequestCarriesKindCityKeywordAndZeroPositionWithoutFix) {
  POISearchEnvironment environment;
  environment.currentCity = [] { return std::string("合肥市"); };
  environment.commonQueryParameters = [] { return std::string("&pf=linux"); };
  GVRoutePointSearch::setEnvironment(environment);
  // Without a city argument the environment's city is taken and nj is 0. The "&" of the keyword
  // must arrive as %26, or it would end the wd parameter early.
  const std::string url = GVRoutePointSearch::requestURL("A&B", std::nullopt, "carnav", false);
  EXPECT_NE(url.find("/?qt=poibus&fm=1&rn=10&type=carnav&c=%E5%90%88%E8%82%A5%E5%B8%82&nj=0&wd=A%26B&rl=10&b="),
            std::string::npos)
      << url;
  EXPECT_NE(url.find("&px=0.000000&py=0.000000&pf=linux"), std::string::npos) << url;
  // A city given by the caller replaces the environment's one, and the last argument turns nj to
  // 1.
  const std::string inCity = GVRoutePointSearch::requestURL("x", std::string("北京市"), "bus", true);
  EXPECT_NE(inCity.find("&type=bus&c=%E5%8C%97%E4%BA%AC%E5%B8%82&nj=1&wd=x"), std::string::npos) << inCity;
  // The environment is static, so the standard one is put back for later tests.
  GVRoutePointSearch::setEnvironment(POISearchEnvironment::standard());
}

TEST(GVRoutePointSearch, EachAnswerKindReachesOneCallback) {
  struct Case {
    std::string text;
    std::string outcome;
    size_t count;
  };
  // An empty "pois" array is a success with 0 points, and a place without a position still counts,
  // hence 2 in the second case. A "pois" that is no array fails, and so does a type 8 answer with
  // an error other than 0.
  const std::vector<Case> cases = {
      {R"({"pois":[]})", "points;", 0},
      {R"({"pois":[{"name":"a","pointx":117.2,"pointy":31.8},{"name":"b"}]})", "points;", 2},
      {"(RIZarCallback && RIZarCallback(" + std::string(R"({"pois":[{"name":"a"}]})") + ")", "points;", 1},
      {R"({"info":{"type":8,"error":0},"detail":{"result":[{"cname":"合肥市","cities":[]}]}})", "cities;", 1},
      {R"({"info":{"type":8,"error":3},"detail":{}})", "failed;", 0},
      {R"({"detail":{}})", "failed;", 0},
      {R"({"nothing":1})", "failed;", 0},
      {R"({"pois":{}})", "failed;", 0},
      {"[1,2]", "failed;", 0},
      {"not json", "failed;", 0},
      {"", "failed;", 0},
  };
  for (const auto& c : cases) {
    // A new search and recorder for each case, since the outcome text would otherwise grow from
    // case to case.
    auto search = std::make_shared<GVRoutePointSearch>();
    auto recorder = std::make_shared<Recorder>();
    search->setDelegate(recorder);
    search->connectionItemDidFinish(answered(c.text));
    EXPECT_EQ(recorder->outcome, c.outcome) << c.text;
    // At most one of the two lists is filled, so their sum is the number of places or of cities,
    // and 0 after a failure.
    EXPECT_EQ(recorder->points.size() + recorder->cities.size(), c.count) << c.text;
  }
  auto search = std::make_shared<GVRoutePointSearch>();
  auto recorder = std::make_shared<Recorder>();
  search->setDelegate(recorder);
  // A connection that fails goes through another entry point but must end in the same callback as
  // an unusable answer.
  search->connectionItemDidFailWithError(answered(""), platform::Error{"net", -1, "down", {}});
  EXPECT_EQ(recorder->outcome, "failed;");
}

}  // namespace
