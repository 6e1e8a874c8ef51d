/*
 * Checks how a place record becomes a point for the map, how a point carries extra objects, and
 * how distances are put into words. A record built from a JSON dictionary is converted by a free
 * function, and the tests follow its name, address, uid and coordinate into the new point. Missing
 * data has three outcomes to keep apart: a placeholder name, an empty text and no value at all.
 * The distance tests need no service, just the coordinate conversion.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/coordinate_transformer.hpp"
#include "search/compass_indicator_util.hpp"
#include "search/point_info_from_json_poi_info.hpp"

namespace {

using platform::Value;

TEST(PointInfoFromJsonPOIInfoTest, TakesNameCoordinateAddressAndUid) {
  Value content = Value::dictionary(
      {{"uid", "812"}, {"name", "合肥南站"}, {"addr", "包河区"}, {"pointx", "13054000.6"}, {"pointy", "3714000.2"}});
  auto poi = JsonPOIInfo::initWithContent(content);
  // A name set on the record later wins over the one in its content.
  poi->setName("回家的车站");
  auto point = pointInfoFromJsonPOIInfo(poi);
  EXPECT_EQ(point->name(), "回家的车站");
  EXPECT_EQ(point->addr(), "包河区");
  EXPECT_EQ(point->uid(), "812");
  // Compared with the record's own coordinate, so the test does not depend on how the decimal
  // texts are rounded.
  EXPECT_EQ(point->mapPoint(), poi->coordinate());

  Value bare = Value::dictionary();
  auto unnamed = pointInfoFromJsonPOIInfo(JsonPOIInfo::initWithContent(bare));
  EXPECT_EQ(unnamed->name(), "未知地点");
  EXPECT_EQ(unnamed->uid(), "") << "a record without uid gives an empty one, not none";
}

// Only a null record gives a point without any uid; a record lacking the field gives an empty one.
TEST(PointInfoFromJsonPOIInfoTest, NullRecordGivesAnEmptyPointAtTheOrigin) {
  auto point = pointInfoFromJsonPOIInfo(nullptr);
  EXPECT_EQ(point->name(), "");
  EXPECT_EQ(point->addr(), "");
  EXPECT_FALSE(point->uid().has_value());
  EXPECT_EQ(point->mapPoint(), (_ZGMapPoint{0, 0}));
}

// Reading from a point without stored objects gives a null value and needs no dictionary.
TEST(GVPointInfoTest, UserObjectsMakeTheDictionaryOnlyWhenStored) {
  GVPointInfo point("终点", {5, 6});
  EXPECT_TRUE(point.userObjectForKey("k").isNull());
  point.setUserObject("k", 3);
  EXPECT_EQ(point.userObjectForKey("k"), Value(3));
  EXPECT_EQ(point.userInfo(), Value::dictionary({{"k", 3}}));
}

TEST(CompassIndicatorUtilTest, DistanceTextIsTruncated) {
  struct Case {
    double meters;
    const char* text;
  };
  // Whole metres below 1000, one decimal below 10000, whole kilometres from there on, cut and not
  // rounded. 9999.99 shows why: rounding would give 10.0, which belongs to the next form.
  for (const Case& c : std::vector<Case>{{0, "0米"},
                                         {999.9, "999米"},
                                         {1000, "1.0公里"},
                                         {1099.9, "1.0公里"},
                                         {1999, "1.9公里"},
                                         {9999, "9.9公里"},
                                         {9999.99, "9.9公里"},
                                         {10000, "10公里"},
                                         {15999, "15公里"},
                                         {2000000, "2000公里"}}) {
    EXPECT_EQ(CompassIndicatorUtil::stringDistance(c.meters), c.text) << c.meters;
  }
}

TEST(CompassIndicatorUtilTest, MeasuresBetweenClientPoints) {
  const _ZGMapPoint from = CoordinateTransformer::coordinateToClientPoint({117.28, 31.86});
  // 0.09 degrees of latitude is roughly 10 km, hence the wide bounds below. They catch a wrong
  // unit before the two wordings are compared.
  const _ZGMapPoint to = CoordinateTransformer::coordinateToClientPoint({117.28, 31.95});
  const double meters = CoordinateTransformer::distanceBetweenClientPoint1(from, to);
  ASSERT_GT(meters, 9000);
  ASSERT_LT(meters, 11000);
  EXPECT_EQ(CompassIndicatorUtil::stringDistanceFromPoint(from, to), CompassIndicatorUtil::stringDistance(meters));
  EXPECT_EQ(CompassIndicatorUtil::stringDistanceFromPoint(from, from), "0米");
}

}  // namespace
