// The navigation service's answer over the sample city, and its junction pictures.
#include <gtest/gtest.h>

#include <set>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "platform/graphics/image.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// "合肥站" to "大蜀山国家森林公园".
constexpr const char* kNavigationTarget =
    "/?qt=carnav&s=2&fm=1&start=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99&dest=2$$$$$$"
    "%E5%A4%A7%E8%9C%80%E5%B1%B1%E5%9B%BD%E5%AE%B6%E6%A3%AE%E6%9E%97%E5%85%AC%E5%9B%AD";

// Asks at a fixed time and unpacks the compressed JSON. If the body cannot be inflated or parsed
// the result is a null Value, and the caller's expectations fail on its missing fields.
platform::Value answerOf(const std::string& target) {
  const ServiceAnswer answer = sampleService().answer(target, kMorningRush);
  EXPECT_EQ(answer.status, 200) << answer.error;
  const auto text = inflateValue(answer.body);
  if (!text) return {};
  auto parsed = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  return parsed.ok() ? *parsed : platform::Value();
}

TEST(NavigationAnswer, OneRouteWithJunctionsPicturesAndRoadsideItems) {
  // The picture links in the answer are built on this address, so it must be set before the route
  // is asked for.
  sampleService().setBaseAddress("http://127.0.0.1:8620/");
  const platform::Value answer = answerOf(kNavigationTarget);
  EXPECT_EQ(answer["info"]["type"].asInt(), 44);
  EXPECT_EQ(answer["info"]["error"].asInt(-1), 0);
  EXPECT_FALSE(answer["detail"].isDictionary()) << "not the route search's list";
  // Asks for the same route a second time: the id has to depend on the route and not on the
  // request.
  EXPECT_EQ(answer["routeid"].asString(), answerOf(kNavigationTarget)["routeid"].asString()) << "one route, one id";
  const platform::Value::Array& segments = answer["segmentList"].asArray();
  ASSERT_GE(segments.size(), 2u);
  EXPECT_EQ(segments.back()["intersection"].asInt(), 60) << "the last segment arrives";
  std::set<int64_t> tipKinds;
  // Starts below zero so that a first segment beginning at point 0 passes. From then on each start
  // must be greater than the last, which rules out empty or repeated segments.
  int64_t previousStart = -1;
  for (const platform::Value& segment : segments) {
    EXPECT_GT(segment["coorStart"].asInt(), previousStart);
    previousStart = segment["coorStart"].asInt();
    const int64_t action = segment["intersection"].asInt();
    // Just these four actions come with a junction picture, exactly one each; a segment with any
    // other action, such as the arrival with 60, must have none.
    const bool turns = action == 2 || action == 3 || action == 10 || action == 20;
    EXPECT_EQ(segment["br"].size(), turns ? 1u : 0u) << action;
    for (const platform::Value& picture : segment["br"].asArray()) {
      EXPECT_EQ(picture["pattern"].asString().rfind("http://127.0.0.1:8620/junction/pattern/", 0), 0u);
      EXPECT_EQ(picture["arrow"].asString().rfind("http://127.0.0.1:8620/junction/arrow/", 0), 0u);
    }
    // The set drops repeats, so the check below is about which kinds occur, not how often.
    for (const platform::Value& tip : segment["tips"].asArray()) tipKinds.insert(tip["tips_type"].asInt());
  }
  EXPECT_EQ(tipKinds, (std::set<int64_t>{2, 4, 5})) << "service area, camera, toll station";
}

TEST(NavigationAnswer, UnknownPlacesGetTheRefusal) {
  // The start is unknown and the destination is a real place. The refusal still has status 200; it
  // shows in a nonzero "error" and in the absent segment list.
  const platform::Value answer = answerOf("/?qt=carnav&s=2&start=2$$$$$$nowhere&dest=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99");
  EXPECT_NE(answer["info"]["error"].asInt(0), 0);
  EXPECT_TRUE(answer["segmentList"].isNull());
}

TEST(NavigationAnswer, ServesTheJunctionPicturesAndNothingBesideThem) {
  for (const char* name : {"pattern/crossing.png", "arrow/left.png", "arrow/right.png", "arrow/straight.png",
                           "arrow/front_left.png", "arrow/front_right.png"}) {
    const ServiceAnswer answer = sampleService().answer(std::string("/junction/") + name, 0);
    ASSERT_EQ(answer.status, 200) << name;
    const auto image = platform::Image::fromData(answer.body);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->pixelWidth(), 240);
  }
  // The second path has its dots and slashes percent-encoded and decodes to
  // "../pattern/crossing.png", a picture that does exist. It still gets 404, since a name may not
  // lead out of its own folder.
  for (const char* hostile : {"/junction/arrow/../../roadnet.json", "/junction/arrow/%2E%2E%2Fpattern%2Fcrossing.png",
                              "/junction/arrow/none.png", "/junction/pattern/", "/junction/arrow/left.json"}) {
    EXPECT_EQ(sampleService().answer(hostile, 0).status, 404) << hostile;
  }
}

}  // namespace
