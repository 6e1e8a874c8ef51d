// The long-pressed point's marker on the real map view: a new point drops in and is counted, the
// lookup's answer only lays the same marker's callout out again, clearing empties the layer.
#include "search/reverse_point_result_overlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "markers/gv_overlay_type.hpp"
#include "tests/search/overlays/overlay_test_support.hpp"

namespace {

using overlaytest::OverlayMapTest;

class ReversePointOverlayTest : public OverlayMapTest {
 protected:
  void SetUp() override {
    OverlayMapTest::SetUp();
    overlay_ = std::make_shared<ReversePointResultOverlay>(manager_);
    map_->addOverlay(overlay_);
    updates_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGVAnnotaionViewDidUpdateNotification, [this](const platform::Notification&) { ++updates; });
  }
  void TearDown() override {
    // The lookup would run against no service; the tests answer it themselves.
    if (manager_->reverseGeoCoder()) manager_->reverseGeoCoder()->cancel();
    OverlayMapTest::TearDown();
  }
  // A long press at the point whose lookup the test answers.
  void longPress(_ZGMapPoint point) {
    manager_->search(point);
    manager_->reverseGeoCoder()->cancel();
  }
  size_t pointsCounted() const { return size_t(std::count(counted.begin(), counted.end(), "I_MAP_L_P")); }

  std::shared_ptr<ReversePointDataManager> manager_ = std::make_shared<ReversePointDataManager>();
  std::shared_ptr<ReversePointResultOverlay> overlay_;
  platform::ObserverToken updates_;
  int updates = 0;
};

TEST_F(ReversePointOverlayTest, ANewPointDropsInAndItsLookupRefreshesTheSameMarker) {
  const _ZGMapPoint point = near(300, -200);
  longPress(point);
  ASSERT_EQ(overlay_->annotationViewSet().size(), 1u);
  const auto view = overlay_->annotationViewSet().front();
  EXPECT_EQ(view->imageName(), "marker_selected.png");
  EXPECT_EQ(view->anchorPoint(), (platform::Point{13, 32}));
  EXPECT_TRUE(view->canShowCallout());
  EXPECT_EQ(view->rightCalloutAccessoryView(), overlay_->defaultRightCalloutButton());
  EXPECT_EQ(view->annotation()->title(), ReversePointDataManager::kPlaceholderName);
  EXPECT_EQ(view->annotationType(), GVOverlayTypeReversePoint);
  EXPECT_TRUE(overlay_->isAnimating());
  EXPECT_EQ(overlay_->highlightIndex(), -1);
  EXPECT_EQ(pointsCounted(), 1u);
  EXPECT_TRUE(map_->viewForAnnotation(*view->annotation()));

  // The lookup's answer fills the held record in: same marker, its callout laid out again.
  platform::Value found = overlaytest::placeContent("9", "合肥站附近", near(5000, 5000));
  found.remove("pointx");
  found.remove("pointy");
  manager_->reverseGeocoderDidFindPOI(*manager_->reverseGeoCoder(), JsonPOIInfo::initWithContent(found));
  ASSERT_EQ(overlay_->annotationViewSet().size(), 1u);
  EXPECT_EQ(overlay_->annotationViewSet().front(), view);
  EXPECT_EQ(view->annotation()->title(), "合肥站附近");
  EXPECT_EQ(view->annotation()->coordinate(), manager_->reversePoint()->coordinate());
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(pointsCounted(), 1u);

  manager_->clear();
  EXPECT_TRUE(overlay_->annotationViewSet().empty());
  EXPECT_EQ(pointsCounted(), 1u);
}

TEST_F(ReversePointOverlayTest, ALaterPointReplacesTheMarker) {
  longPress(near(0, 0));
  wait(2);  // the drop-down runs out
  const auto first = overlay_->annotationViewSet().front()->annotation();
  longPress(near(800, 800));
  ASSERT_EQ(overlay_->annotationViewSet().size(), 1u);
  EXPECT_NE(overlay_->annotationViewSet().front()->annotation(), first);
  EXPECT_EQ(overlay_->annotationViewSet().front()->annotation()->coordinate().x,
            manager_->reversePoint()->coordinate().x);
  EXPECT_EQ(pointsCounted(), 2u);

}

TEST_F(ReversePointOverlayTest, ASharedInPlaceIsShownWithoutTheDropDown) {
  auto shared = overlaytest::placeAt("42", near(-600, 100));
  manager_->replaceReversePointWithPOI(shared);
  ASSERT_EQ(overlaytest::shownPlaces(*overlay_), std::vector<std::shared_ptr<JsonPOIInfo>>{shared});
  EXPECT_FALSE(overlay_->isAnimating());
  EXPECT_EQ(pointsCounted(), 1u);
}

// Selecting the long-pressed point shows its overlay again even when it was hidden.
TEST_F(ReversePointOverlayTest, SelectingThePointOfAHiddenOverlayShowsTheOverlay) {
  longPress(near(200, 100));
  wait(2);  // the drop-down runs out
  ASSERT_EQ(overlay_->annotationViewSet().size(), 1u);
  const auto view = overlay_->annotationViewSet().front();
  overlay_->setHidden(true);
  ASSERT_TRUE(overlay_->hidden());
  EXPECT_EQ(map_->viewForAnnotation(*view->annotation()), view);
  EXPECT_FALSE(overlay_->hidden());

  overlay_->setHidden(true);
  map_->selectAnnotation(*view->annotation(), false, false);
  EXPECT_FALSE(overlay_->hidden());
}

}  // namespace
