// Taps on the map view: a tap on a marker selects it (the bubble, or the mini callout and the
// place card, by overlay type), a second tap on a selected place expands the card, a tap on
// the mark itself does too, and a tap on plain map reports that nothing was hit, on which the
// main screen closes what was open.
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/notification_center.hpp"
#include "tests/markers/marker_test_support.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

using markertest::Place;
using markertest::PinOverlay;

class MarkerTapTest : public markertest::MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    if (IsSkipped()) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    tapped_ = center.addObserver(kGVMapViewDidSingleTapNotification, [this](const platform::Notification& n) {
      const bool hit = std::any_cast<bool>(n.object);
      taps_.push_back(hit);
      // What the main screen does with a tap that hit nothing.
      if (!hit) closeCallouts();
    });
    shown_ = center.addObserver(kGVShowPOIMiniDetailNotification, [this](const platform::Notification& n) {
      cards_.push_back(std::any_cast<std::shared_ptr<GVAnnotationView>>(n.object).get());
    });
    expanded_ = center.addObserver(kGVExpandPOIMiniDetailNotification, [this](const auto&) { ++expansions_; });
    GVUserActionStatistics::setCounter([this](std::string_view key) { keys_.emplace_back(key); });
  }
  void TearDown() override {
    GVUserActionStatistics::setCounter({});
    MapWindowTest::TearDown();
  }
  void tap(platform::Point p) {
    Finger finger(*window_);
    finger.down(p);
    wait(0.05);
    finger.up();
    wait(0.6);
  }
  std::shared_ptr<PinOverlay> overlayWithPlaceAt(int type, platform::Point p) {
    auto overlay = std::make_shared<PinOverlay>(type);
    overlay->places = {std::make_shared<Place>("三孝口", "长江中路", at(p))};
    map_->addOverlay(overlay);
    return overlay;
  }
  // A point on the pin's head (the pin stands on its point).
  static platform::Point onPin(platform::Point p) { return {p.x, p.y - 30}; }

  std::vector<bool> taps_;
  std::vector<GVAnnotationView*> cards_;
  int expansions_ = 0;
  std::vector<std::string> keys_;
  platform::ObserverToken tapped_, shown_, expanded_;
};

TEST_F(MarkerTapTest, TapOnARouteMarkerOpensTheBubbleAndATapOnTheMapClearsIt) {
  auto overlay = overlayWithPlaceAt(GVOverlayTypeRouteSearchResult, {160, 300});
  auto callout = GVCalloutView::defaultCalloutView();
  tap(onPin({160, 300}));
  ASSERT_EQ(taps_, std::vector<bool>{true});
  EXPECT_EQ(callout->user(), overlay->annotationViewSet()[0].get());
  EXPECT_EQ(callout->superview(), map_->superview());
  EXPECT_TRUE(cards_.empty()) << "route markers open the bubble, not the card";

  tap({60, 420});
  ASSERT_EQ(taps_, (std::vector<bool>{true, false}));
  EXPECT_EQ(callout->user(), nullptr);
  EXPECT_EQ(callout->superview(), nullptr);
}

TEST_F(MarkerTapTest, TapOnASearchResultOpensTheCardAndTappingAgainExpandsIt) {
  auto overlay = overlayWithPlaceAt(GVOverlayTypePOISearchResult, {200, 260});
  auto mini = GVMiniCalloutView::defaultCalloutView();
  tap(onPin({200, 260}));
  const auto& view = overlay->annotationViewSet()[0];
  ASSERT_EQ(mini->user(), view.get());
  EXPECT_EQ(cards_, std::vector<GVAnnotationView*>{view.get()});
  EXPECT_EQ(std::count(keys_.begin(), keys_.end(), "I_SC_CLK_CNT"), 1);
  EXPECT_EQ(static_cast<Place&>(*view->annotation()).calloutsOpened, 1);
  // The mark stands with its bottom centre at the middle of the pin.
  const platform::Rect pin = view->frame();
  const platform::Rect mark = mini->markerView()->frame();
  EXPECT_NEAR(mark.midX(), pin.midX(), 0.5);
  EXPECT_NEAR(mark.maxY(), pin.midY(), 0.5);

  // Again on the same place: the card expands, nothing reopens.
  tap(onPin({200, 260}));
  EXPECT_EQ(expansions_, 1);
  EXPECT_EQ(cards_.size(), 1u);
  EXPECT_EQ(static_cast<Place&>(*view->annotation()).calloutsOpened, 1);
  EXPECT_EQ(std::count(keys_.begin(), keys_.end(), "I_PS_BPD_CLK"), 1);

  // With taps on content off, a marker that needs the card does not take the tap.
  map_->setClickAnnotationEnabled(false);
  tap(onPin({200, 260}));
  EXPECT_EQ(expansions_, 1);
  map_->setClickAnnotationEnabled(true);

  // A tap on plain map: nothing hit, the main screen closes the card's mark.
  tap({40, 440});
  EXPECT_EQ(taps_.back(), false);
  EXPECT_EQ(mini->user(), nullptr);
}

TEST_F(MarkerTapTest, TapOnTheMarkAboveTheMarkerIsTheCardsClick) {
  auto overlay = overlayWithPlaceAt(GVOverlayTypeBusline, {160, 300});
  overlay->annotationViewSet()[0]->showCallout();
  auto mini = GVMiniCalloutView::defaultCalloutView();
  wait(0.5);
  // The mark stands above the pin's middle; its top is clear of the engine's marker.
  const platform::Rect mark = mini->markerView()->frame();
  const platform::Rect pin = overlay->annotationViewSet()[0]->frame();
  ASSERT_LT(mark.y() + 4, pin.y());
  tap({mark.midX(), mark.y() + 3});
  EXPECT_EQ(expansions_, 1);
  EXPECT_EQ(taps_, std::vector<bool>{true}) << "the mark's click counts as a hit";
  EXPECT_EQ(std::count(keys_.begin(), keys_.end(), "I_BS_BPD_CLK"), 1);
}

TEST_F(MarkerTapTest, SelectingCentresFirstWhenAskedAndOpensWhenTheMoveEnds) {
  auto overlay = overlayWithPlaceAt(GVOverlayTypeRouteSearchResult, {60, 100});
  const auto& place = overlay->places[0];
  auto callout = GVCalloutView::defaultCalloutView();
  map_->selectAnnotation(*place, true, true);
  EXPECT_EQ(callout->user(), nullptr) << "opens only once the map is centred";
  stepEngine();
  EXPECT_EQ(callout->user(), overlay->annotationViewSet()[0].get());
  const platform::Point at = map_->geoToDev(place->coordinate());
  EXPECT_NEAR(at.x, 160, 1);
  EXPECT_NEAR(at.y, 240, 1);
}

// A screen that goes while the centring move runs cancels the selection: the move ends where it
// was going, nothing opens over what came next, and a later selection opens as usual.
TEST_F(MarkerTapTest, ASelectionCancelledBeforeItsMoveEndsOpensNothing) {
  auto overlay = overlayWithPlaceAt(GVOverlayTypeRouteSearchResult, {60, 100});
  const auto& place = overlay->places[0];
  auto callout = GVCalloutView::defaultCalloutView();
  map_->selectAnnotation(*place, true, true);
  GLMapStepAnimations(map_->engine(), engineTime_ += 0.1);
  map_->cancelPendingSelections();
  stepEngine();
  EXPECT_EQ(callout->user(), nullptr);
  const platform::Point at = map_->geoToDev(place->coordinate());
  EXPECT_NEAR(at.x, 160, 1);
  EXPECT_NEAR(at.y, 240, 1);

  map_->selectAnnotation(*place, true, true);
  stepEngine();
  EXPECT_EQ(callout->user(), overlay->annotationViewSet()[0].get());
}

}  // namespace
