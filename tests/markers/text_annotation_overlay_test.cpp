// The tapped map label on the real map view: each new label is loaded as an invisible marker and
// selected, so its card opens; a change notice for the label already shown only configures its
// marker again; clearing removes it.
#include "markers/gv_text_annotation_overlay.hpp"

#include "map/view/text_annotation_data_manager.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/notification_center.hpp"
#include "tests/markers/marker_test_support.hpp"

namespace {

// Drives the overlay through the shared label manager: setName() posts the change, the overlay
// loads and selects its marker, and the card notice that follows is counted in cardsShown_.
class TextAnnotationOverlayTest : public markertest::MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    // A skip in the base SetUp returns from that function alone, and map_ is still null then, so
    // the rest must not run.
    if (IsSkipped()) return;
    overlay_ = std::make_shared<GVTextAnnotationOverlay>();
    map_->addOverlay(overlay_);
    cards_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGVShowPOIMiniDetailNotification, [this](const platform::Notification&) { ++cardsShown_; });
  }
  void TearDown() override {
    // The manager outlives the test, so a label left in it would reach the next one. It is cleared
    // while the map and overlay still exist; after a skip overlay_ is null and there is nothing to
    // clear.
    if (overlay_) TextAnnotationDataManager::defaultManager().clear();
    MapWindowTest::TearDown();
  }
  GVMiniCalloutView& mini() { return *GVMiniCalloutView::defaultCalloutView(); }
  // at(0) throws when no marker is loaded instead of reading past the end. Fetch it again after
  // each new label rather than keeping the reference.
  const std::shared_ptr<GVAnnotationView>& marker() { return overlay_->annotationViewSet().at(0); }

  std::shared_ptr<GVTextAnnotationOverlay> overlay_;
  int cardsShown_ = 0;
  platform::ObserverToken cards_;
};

TEST_F(TextAnnotationOverlayTest, ATappedLabelIsSelectedAsAPlace) {
  EXPECT_EQ(overlay_->type(), GVOverlayTypeTextAnnotation);
  EXPECT_TRUE(overlay_->annotationViewSet().empty());
  const _ZGMapPoint label = at({120, 200});
  TextAnnotationDataManager::defaultManager().setName("长江中路", label);
  // Checked with no wait in between: the overlay loads within the setName() call.
  ASSERT_EQ(overlay_->annotationViewSet().size(), 1u);
  EXPECT_EQ(marker()->imageName(), "blank.png");
  EXPECT_EQ(marker()->anchorPoint(), GVTextAnnotationOverlay::kAnchor);
  EXPECT_TRUE(marker()->canShowCallout());
  EXPECT_EQ(marker()->leftCalloutAccessoryView(), nullptr);
  EXPECT_EQ(marker()->rightCalloutAccessoryView(), overlay_->defaultRightCalloutButton());
  EXPECT_NE(marker()->itemId(), nullptr);
  EXPECT_EQ(marker()->annotation()->title(), "长江中路");
  // The coordinate may differ from the tapped one by up to 16 map units, so an exact comparison
  // would be wrong here.
  EXPECT_NEAR(marker()->annotation()->coordinate().x, label.x, 16);
  EXPECT_NEAR(marker()->annotation()->coordinate().y, label.y, 16);
  EXPECT_EQ(mini().user(), marker().get()) << "selected: the mini callout and the card";
  EXPECT_EQ(cardsShown_, 1);
  EXPECT_EQ(overlay_->highlightIndex(), 0);

  // The same label again is a new record: loaded and selected again.
  const GVAnnotation* first = marker()->annotation().get();
  // With the owner cleared, finding it set again below proves a second selection.
  mini().doClear();
  TextAnnotationDataManager::defaultManager().setName("长江中路", label);
  EXPECT_NE(marker()->annotation().get(), first);
  EXPECT_EQ(mini().user(), marker().get());
  EXPECT_EQ(cardsShown_, 2);

  TextAnnotationDataManager::defaultManager().clear();
  EXPECT_TRUE(overlay_->annotationViewSet().empty());
  EXPECT_TRUE(overlay_->annotationSet().empty());
}

TEST_F(TextAnnotationOverlayTest, ANoticeForTheShownLabelOnlyConfiguresItsMarker) {
  TextAnnotationDataManager::defaultManager().setName("天鹅湖", at({200, 260}));
  // A copy, so the later comparison can tell whether the overlay swapped its view.
  const auto view = marker();
  void* item = view->itemId();
  mini().doClear();
  overlay_->setDisableShowCallout(true);
  EXPECT_TRUE(view->canShowCallout()) << "the flag waits for the next configuration";
  // Posted by hand with no new record behind it, so the overlay finds the label it already shows.
  platform::NotificationCenter::defaultCenter().post(GVTextAnnotationChangedNotification);
  EXPECT_EQ(marker(), view);
  EXPECT_EQ(marker()->itemId(), item) << "not reloaded";
  EXPECT_FALSE(view->canShowCallout());
  EXPECT_EQ(mini().user(), nullptr) << "not selected again";
  EXPECT_EQ(cardsShown_, 1);
}

TEST_F(TextAnnotationOverlayTest, WithoutCalloutsTheLabelsMarkerIgnoresTaps) {
  // Set before the label arrives, so the marker's first configuration already carries it.
  overlay_->setDisableShowCallout(true);
  // The middle of the 320 × 480 window, so a selection that centres the map leaves the label under
  // the finger.
  const platform::Point p{160, 240};
  TextAnnotationDataManager::defaultManager().setName("三孝口", at(p));
  EXPECT_FALSE(marker()->canShowCallout());
  // Loading the label has already selected it; clearing the owner makes any effect of the tap
  // visible.
  mini().doClear();
  Finger finger(*window_);
  finger.down(p);
  wait(0.05);
  finger.up();
  wait(0.6);
  EXPECT_EQ(mini().user(), nullptr);
  EXPECT_EQ(cardsShown_, 1) << "only the selection that came with the label";
}

}  // namespace
