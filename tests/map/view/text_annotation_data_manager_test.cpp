// The tapped map label as a place record: its content in server units, its category, and the
// change notification of every tap and of clearing.
#include "map/view/text_annotation_data_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "platform/foundation/notification_center.hpp"

namespace {

class TextAnnotationDataManagerTest : public ::testing::Test {
 protected:
  // Notifications arrive through the process-wide centre, so the handler counts the posts of the
  // shared manager. GoogleTest builds a new fixture for each test, which starts the count at zero.
  void SetUp() override {
    changed_ = platform::NotificationCenter::defaultCenter().addObserver(
        GVTextAnnotationChangedNotification, [this](const platform::Notification& n) {
          ++posts_;
          EXPECT_FALSE(n.object.has_value()) << "posted without object";
        });
  }
  // The manager is shared by the whole process, so a label left in it would still be there for the
  // next test.
  void TearDown() override { TextAnnotationDataManager::defaultManager().clear(); }

  int posts_ = 0;
  platform::ObserverToken changed_;
};

TEST_F(TextAnnotationDataManagerTest, ALabelBecomesAPlaceInServerUnits) {
  auto& manager = TextAnnotationDataManager::defaultManager();
  EXPECT_EQ(&manager, &TextAnnotationDataManager::defaultManager());
  const double longitude = 117.28, latitude = 31.86;
  const _ZGMapPoint at = CoordinateTransformer::coordinateToClientPoint({longitude, latitude});
  manager.setName("长江中路", at);
  EXPECT_EQ(posts_, 1);
  ASSERT_TRUE(manager.isTextAnnotationPointValid());
  const auto record = manager.textAnnotationPoint();
  const platform::Value& content = record->content();
  EXPECT_EQ(content["name"].asString(), "长江中路");
  ASSERT_TRUE(content["pointx"].isInteger());
  ASSERT_TRUE(content["pointy"].isInteger());
  // Spherical Mercator metres, y growing northwards; a metre or two of the map's own rounding.
  const double serverX = longitude * 111319.49077777778;
  // The logarithm gives the Mercator ordinate in radians; 180 / π turns it into degrees and the
  // last factor into metres. Latitude 31.86 gives about 33.64 degrees, or 3.745 million metres.
  const double serverY = std::log(std::tan((latitude + 90) * M_PI / 360)) * 180 / M_PI * 111319.49077777778;
  EXPECT_NEAR(content["pointx"].asInt(), serverX, 2);
  EXPECT_NEAR(content["pointy"].asInt(), serverY, 2);
  EXPECT_EQ(record->category(), "可点POI");
  EXPECT_EQ(record->title(), "长江中路");
  // Sixteen map units are half a point at level 15, where a point covers 32, so the way through
  // whole metres may not visibly move the place.
  EXPECT_NEAR(record->coordinate().x, at.x, 16);
  EXPECT_NEAR(record->coordinate().y, at.y, 16);
}

TEST_F(TextAnnotationDataManagerTest, EveryTapMakesANewRecordAndClearForgetsIt) {
  auto& manager = TextAnnotationDataManager::defaultManager();
  const _ZGMapPoint at{219000000, 107000000};
  manager.setName("天鹅湖", at);
  const auto first = manager.textAnnotationPoint();
  manager.setName("天鹅湖", at);
  // Identity and content are checked apart: the second tap must give another object whose content
  // still equals the first.
  EXPECT_NE(manager.textAnnotationPoint(), first) << "the same label tapped again is a new record";
  EXPECT_TRUE(manager.textAnnotationPoint()->isEqual(*first));
  EXPECT_EQ(posts_, 2);
  manager.clear();
  EXPECT_FALSE(manager.isTextAnnotationPointValid());
  EXPECT_FALSE(manager.textAnnotationPoint());
  // Two taps and one clear make three posts; the repeated tap counts although its content did not
  // change.
  EXPECT_EQ(posts_, 3);
}

}  // namespace
