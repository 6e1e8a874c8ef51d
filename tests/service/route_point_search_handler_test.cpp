// The route end point search of the service, read back by the app's own point search: matches in
// the sample city best first, several places for one name, the other-city answer and its
// restriction to one city, no match, and the positions in degrees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "route/search/gv_route_point_search.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// Keeps what the last callback delivered. kind stays empty if none came, so a check on kind also
// catches a search that never reported.
struct Outcome : GVRoutePointSearchDelegate {
  std::string kind;
  std::vector<std::shared_ptr<GVPointInfo>> points;
  std::vector<platform::Value> cities;
  void routePointSearchDidFindPoints(GVRoutePointSearch&, const std::vector<std::shared_ptr<GVPointInfo>>& p) override {
    kind = "points";
    points = p;
  }
  void routePointSearchDidFindPointsInOtherCity(GVRoutePointSearch&, const std::vector<platform::Value>& c) override {
    kind = "cities";
    cities = c;
  }
  void routePointSearchDidFailWithError(GVRoutePointSearch&, const std::optional<platform::Error>&) override {
    kind = "failed";
  }
};

// Runs one search without a network: builds the request target, lets the in-process service answer
// it, and hands the body to the app's point search as a finished connection. The outcome is read
// as soon as this returns, so the delegate must be called within connectionItemDidFinish.
std::shared_ptr<Outcome> search(std::string_view keyword, std::string_view city, bool onlyInCity) {
  const std::string target = "/?qt=poibus&fm=1&rn=10&type=bus&c=" + platform::escapeURLArgument(city) +
                             "&nj=" + (onlyInCity ? "1" : "0") + "&wd=" + platform::escapeURLArgument(keyword) +
                             "&rl=10&b=0,0,0,0&px=0.000000&py=0.000000&pf=linux";
  const ServiceAnswer answer = sampleService().answer(target, kMorningRush);
  EXPECT_EQ(answer.status, 200) << target;
  auto item = std::make_shared<GVConnectionItem>();
  item->setResponseData(answer.body);
  auto point = std::make_shared<GVRoutePointSearch>();
  auto outcome = std::make_shared<Outcome>();
  point->setDelegate(outcome);
  point->connectionItemDidFinish(item);
  return outcome;
}

TEST(RoutePointSearchService, AnswersByNameAndCity) {
  const auto exact = search("合肥站", "合肥市", false);
  ASSERT_EQ(exact->kind, "points");
  ASSERT_FALSE(exact->points.empty());
  EXPECT_EQ(exact->points[0]->name(), "合肥站");
  EXPECT_FALSE(exact->points[0]->uid().value_or("").empty());

  const auto several = search("银行", "合肥市", false);
  ASSERT_EQ(several->kind, "points");
  EXPECT_GT(several->points.size(), 1u);
  // The bound is the 10 sent as rn in the target.
  EXPECT_LE(several->points.size(), 10u);
  for (const auto& p : several->points) EXPECT_NE(p->name().find("银行"), std::string::npos) << p->name();

  const auto nothing = search("没有这种地方", "合肥市", false);
  // No match counts as an answer with an empty list of points, not as a failure.
  EXPECT_EQ(nothing->kind, "points");
  EXPECT_TRUE(nothing->points.empty());

  const auto elsewhere = search("合肥站", "北京市", false);
  ASSERT_EQ(elsewhere->kind, "cities");
  ASSERT_EQ(elsewhere->cities.size(), 1u);
  EXPECT_EQ(elsewhere->cities[0]["cname"].asString(), "合肥市");

  // The same search as the one before except that nj is 1 instead of 0: the other city is no
  // longer offered and the list of points is empty.
  const auto heldElsewhere = search("合肥站", "北京市", true);
  EXPECT_EQ(heldElsewhere->kind, "points");
  EXPECT_TRUE(heldElsewhere->points.empty());
}

TEST(RoutePointSearchService, PositionsInDegreesLandOnThePlace) {
  const auto exact = search("合肥站", "合肥市", false);
  ASSERT_EQ(exact->kind, "points");
  const _ZGMapPoint p = exact->points[0]->mapPoint();
  const double longitude = CoordinateTransformer::clientXToLongitude(p.x);
  const double latitude = CoordinateTransformer::clientYToLatitude(p.y);
  // The box spans 0.7 degrees of longitude and 0.5 of latitude, wide enough not to depend on the
  // exact spot but narrow enough to fail if x and y were swapped or left in map units.
  EXPECT_GT(longitude, 116.9);
  EXPECT_LT(longitude, 117.6);
  EXPECT_GT(latitude, 31.6);
  EXPECT_LT(latitude, 32.1);
}

}  // namespace
