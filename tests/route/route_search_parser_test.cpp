/*
 * Checks how server answers become route results. Answers with an unusable head give no result at
 * all, while a good head with empty or malformed details gives a result without routes. The stored
 * car and bus answers then show which routes are kept, how taxi fees are read and how a stored
 * condition overrides the one sent. Most tests go through parseRoute; the walk rules are also
 * tried on parseWalk directly.
 */
#include <gtest/gtest.h>

#include "platform/foundation/json.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "route/route_search_parser.hpp"
#include "tests/route/route_fixtures.hpp"

namespace {

// Covers text that is not a JSON object, a missing or wrongly typed info, a type that is absent,
// unknown or not a number, and an error sent as a number or as text.
TEST(RouteSearchParser, UnusableAnswersGiveNothing) {
  const char* answers[] = {
      "", "not json", "[1,2]", "{}", R"({"info":[]})", R"({"info":"x"})", R"({"info":{"type":44,"error":3}})",
      R"({"info":{"type":44,"error":"2"}})", R"({"info":{"type":99}})", R"({"info":{}})",
      R"({"info":{"type":"abc"}})",
  };
  for (const char* answer : answers) EXPECT_EQ(RouteSearchParser().parseRoute(answer), nullptr) << answer;
}

TEST(RouteSearchParser, AnswersWithoutRoutesAreResults) {
  struct Case {
    const char* answer;
    bool identical;
  };
  // Each head is accepted, but the details are empty, of the wrong type or hold entries without
  // usable points. Callers therefore have to ask hasRoutes() and not only test the pointer.
  const Case cases[] = {
      {R"({"info":{"type":44},"detail":{"mt":[]}})", false},
      {R"({"info":{"type":44},"detail":{"mt":"x"}})", false},
      {R"({"info":{"type":44},"detail":{"mt":[1,"a",{"coors":5}]}})", false},
      {R"({"info":{"type":15,"count":0},"detail":[{}]})", false},
      {R"({"info":{"type":15,"count":3},"detail":"x"})", false},
      {R"({"info":{"type":75,"toolong":1},"detail":{"route":[{}]}})", false},
      {R"({"info":{"type":75,"error":0},"detail":{"route":[]}})", false},
  };
  for (const Case& c : cases) {
    const auto result = RouteSearchParser().parseRoute(c.answer);
    ASSERT_TRUE(result) << c.answer;
    EXPECT_FALSE(result->hasRoutes()) << c.answer;
    EXPECT_EQ(result->isFromAndToIdentical, c.identical);
    EXPECT_FALSE(result->isTypeBus());
    EXPECT_EQ(result->typeRoute(), nullptr);
    // Without routes this is NO, although a bus answer that merely lacks the field counts as YES.
    EXPECT_FALSE(result->isHassub());
  }
  // The walk rules tell -1 and 1 apart from "too long" only through their answer; a walk answer
  // is refused by the top-level error check first.
  EXPECT_EQ(RouteSearchParser().parseRoute(R"({"info":{"type":75,"error":1}})"), nullptr);
  std::vector<std::shared_ptr<JsonRoute>> routes;
  EXPECT_FALSE(RouteSearchParser().parseWalk(platform::parseJSON(R"({"info":{"error":-1,"toolong":1}})").value(), routes));
  // Of these four only error 1 together with toolong 1 is accepted, and even that adds no route to
  // the list.
  EXPECT_TRUE(RouteSearchParser().parseWalk(platform::parseJSON(R"({"info":{"error":1,"toolong":1}})").value(), routes));
  EXPECT_FALSE(RouteSearchParser().parseWalk(platform::parseJSON(R"({"info":{"error":1}})").value(), routes));
  EXPECT_FALSE(RouteSearchParser().parseWalk(platform::parseJSON(R"({"info":3})").value(), routes));
  EXPECT_TRUE(routes.empty());
}

TEST(RouteSearchParser, CarAnswerKeepsRoutesWithPointsInOrder) {
  const auto result = RouteSearchParser().parseRoute(readRouteFixture("car.json"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->routes.size(), 2u) << "the entry without points is dropped";
  EXPECT_EQ(result->routes[0]->time, 25);
  EXPECT_EQ(result->routes[1]->time, 40);
  EXPECT_TRUE(result->isTypeCar());
  EXPECT_EQ(result->selectedRouteIndex, 0);
  EXPECT_EQ(result->selectedRoute(), result->routes[0]);
  // Two routes make 0 and 1 the valid indices, so -1 and 2 try both sides of the range; each gives
  // null instead of a read outside the list.
  result->selectedRouteIndex = -1;
  EXPECT_EQ(result->selectedRoute(), nullptr);
  result->selectedRouteIndex = 2;
  EXPECT_EQ(result->selectedRoute(), nullptr);
  // Taxi fees: texts as sent, the fare's whole part, the block kept as compact JSON.
  ASSERT_TRUE(result->taxiFees);
  ASSERT_EQ(result->taxiFees->size(), 2u);
  EXPECT_EQ((*result->taxiFees)[0].fee, "31");
  EXPECT_EQ((*result->taxiFees)[0].unitFee, "2.0");
  EXPECT_EQ((*result->taxiFees)[1].name, "夜晚");
  ASSERT_TRUE(result->taxiFeeString);
  EXPECT_EQ(result->taxiFeeString->find(' '), std::string::npos);
  EXPECT_NE(result->taxiFeeString->find("\"remark\":\"仅供参考\""), std::string::npos);
  // Each route keeps the answer's head in its content.
  EXPECT_EQ(result->routes[0]->jsonContent()["info"]["type"].asInt(), 44);
}

// An empty fee list is present but empty and leaves no stored text, while a block of the wrong
// type leaves the fees unset. Code that reads the fees must handle both.
TEST(RouteSearchParser, TaxiBlocks) {
  const auto empty = RouteSearchParser().parseRoute(R"({"info":{"type":44,"taxi":{"fees":[]}},"detail":{"mt":[]}})");
  ASSERT_TRUE(empty && empty->taxiFees);
  EXPECT_TRUE(empty->taxiFees->empty());
  EXPECT_FALSE(empty->taxiFeeString);
  const auto none = RouteSearchParser().parseRoute(R"({"info":{"type":44,"taxi":"x"},"detail":{"mt":[]}})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->taxiFees);
}

TEST(RouteSearchParser, BusAnswers) {
  const auto result = RouteSearchParser().parseRoute(readRouteFixture("bus.json"));
  ASSERT_TRUE(result);
  // One walk route and two bus plans; the walk takes row 0, ahead of the plans.
  EXPECT_EQ(result->routes.size(), 3u);
  EXPECT_TRUE(result->isTypeBus());
  EXPECT_TRUE(result->isTypeWalkByRow(0));
  // Row 7 is past the end and answers NO instead of reading outside the list.
  EXPECT_FALSE(result->isTypeCarByRow(7));
  EXPECT_TRUE(result->isHassub()) << "a missing hassub counts as YES";

  std::string tooLong = readRouteFixture("bus.json");
  // Replaces exactly the 19 characters searched for, adding toolong to the walk part. The fixture
  // must keep this spelling without spaces, otherwise find gives npos and replace throws.
  tooLong.replace(tooLong.find("\"type\":75,\"error\":0"), 19, "\"type\":75,\"error\":0,\"toolong\":1");
  const auto plansOnly = RouteSearchParser().parseRoute(tooLong);
  ASSERT_TRUE(plansOnly);
  // The walk is dropped as too long and the two plans move up, so row 0 is now a bus plan.
  EXPECT_EQ(plansOnly->routes.size(), 2u);
  EXPECT_TRUE(plansOnly->routes[0]->isTypeBus());
}

TEST(RouteSearchParser, TheStoredConditionReplacesTheServers) {
  platform::UserDefaults::standard().setInteger("RouteModeCondition", 2);
  const auto result = RouteSearchParser().parseRoute(readRouteFixture("car.json"));
  // Removed before the first assertion, because a failed ASSERT leaves the test at once and the
  // setting would stay for the tests that follow.
  platform::UserDefaults::standard().removeObject("RouteModeCondition");
  ASSERT_TRUE(result);
  for (const auto& route : result->routes) EXPECT_EQ(route->cond, 2);
  // With the setting gone the same answer yields its own condition, which shows that the 2 came
  // from the stored value.
  EXPECT_EQ(RouteSearchParser().parseRoute(readRouteFixture("car.json"))->routes[0]->cond, 0);
}

}  // namespace
