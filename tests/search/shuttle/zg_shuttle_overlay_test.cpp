// The bus markers on the real map view: the map point of a position, the orange bus drawn where
// the position lies, and markers that take no taps.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "search/shuttle/zg_shuttle_overlay.hpp"
#include "tests/markers/marker_test_support.hpp"

namespace {

// The first two cases fix the scale: longitude 0 lies at 1 << 27 = 134217728 and -180 at 0, so the
// world is 1 << 28 units wide. The third takes its expected point from CoordinateTransformer, so
// it checks agreement with the shared projection, not a number of its own.
TEST(ZGShuttleAnnotation, MapPointOfAPositionIsTheSharedProjectionTruncated) {
  struct Case {
    double longitude, latitude;
    _ZGMapPoint expected;
  };
  for (const Case& c : {Case{0, 0, {1 << 27, 1 << 27}}, Case{-180, 0, {0, 1 << 27}},
                        Case{117.2830, 31.8610,
                             {CoordinateTransformer::longitudeToClientX(117.2830),
                              CoordinateTransformer::latitudeToClientY(31.8610)}}}) {
    const ZGShuttleAnnotation bus(c.longitude, c.latitude, 7);
    EXPECT_EQ(bus.coordinate(), c.expected) << c.longitude << "," << c.latitude;
    EXPECT_TRUE(bus.title().empty());
  }
}

class ShuttleMarkerMapTest : public markertest::MapWindowTest {};

TEST_F(ShuttleMarkerMapTest, ABusIsDrawnWhereItsPositionLiesAndTakesNoTap) {
  auto overlay = std::make_shared<ZGShuttleOverlay>();
  map_->addOverlay(overlay);
  // The bus is put at the map's centre, so the drawn picture can be searched around a known point.
  const _ZGLocationCoordinate2D at = CoordinateTransformer::clientPointToCoordinate(centre());
  overlay->setAnnotationSet({std::make_shared<ZGShuttleAnnotation>(at.longitude, at.latitude, 101)});
  // The views are checked after reload, which brings them in line with the annotation set.
  overlay->reload();
  ASSERT_EQ(overlay->annotationViewSet().size(), 1u);
  const GVAnnotationView& view = *overlay->annotationViewSet()[0];
  EXPECT_FALSE(view.userInteractionEnabled());
  EXPECT_FALSE(view.canShowCallout());
  EXPECT_EQ(view.imageName(), ZGShuttleOverlay::kImageName);

  stepEngine();
  map_->setNeedsDisplayGL();
  ASSERT_TRUE(map_->drawViewAnimated(false, true));
  const auto frame = map_->snapshotCenterAtSize({320, 480});
  ASSERT_TRUE(frame);
  // The snapshot may have more pixels than points: 640 pixels for 320 points gives 2, and dev is
  // multiplied by it.
  const double scale = frame->pixelWidth() / 320.0;
  const platform::Point dev = map_->geoToDev(centre());
  // The square is 13 by 13, 169 pixels in all, and more than 20 must be orange, which leaves room
  // for other colours in the icon.
  int orange = 0;
  for (int dy = -6; dy <= 6; ++dy) {
    for (int dx = -6; dx <= 6; ++dx) {
      const platform::Rgba8 c = frame->pixelAt(int(std::lround(dev.x * scale)) + dx, int(std::lround(dev.y * scale)) + dy);
      if (c.r > 200 && c.g > 100 && c.g < 170 && c.b < 80) ++orange;
    }
  }
  EXPECT_GT(orange, 20) << "no bus drawn at " << dev.x << "," << dev.y;
  map_->removeOverlay(overlay.get());
}

}  // namespace
