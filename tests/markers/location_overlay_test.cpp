// The overlay of the user's own position on the real map view: the first fix of an installation
// centres the map, fixes move the engine's marker, the callout follows the fix's validity and the
// record's state, and the taxi screens' voice order plays from the bubble.
#include "markers/location_overlay.hpp"

#include "core/coordinate_transformer.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/markers/marker_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Stands in for the voice player without making a sound: it keeps the playing state that the
// overlay asks for and counts the calls.
class VoicePlayer : public GVVoiceOrderPlayer {
 public:
  bool isPlaying() const override { return playing; }
  void startPlayVoice() override { playing = true, ++starts; }
  void stopPlayVoice() override { playing = false, ++stops; }
  bool playing = false;
  int starts = 0, stops = 0;
};

class LocationOverlayTest : public markertest::MapWindowTest {
 protected:
  void SetUp() override {
    // The stored defaults are cleared before the map is built, since a flag kept there decides
    // whether a fix counts as the installation's first.
    platform::UserDefaults::resetStandardForTesting();
    MapWindowTest::SetUp();
    // The base class may skip the test, and then there is no map to build the overlay on.
    if (IsSkipped()) return;
    overlay_ = LocationOverlay::create(*map_);
    // Subscribed after the overlay exists, so icons_ counts the notices posted from here on.
    iconPosts_ = platform::NotificationCenter::defaultCenter().addObserver(
        GVLocationShareUpdateMapViewIconNotification, [this](const platform::Notification&) { ++icons_; });
  }
  void TearDown() override {
    // These hooks are static and outlive a test. One of them captures a test's loop variable by
    // reference, so leaving it set would let a later test call into a dead frame.
    LocationOverlay::setNavigationBackgroundModeQuery({});
    LocationOverlay::setVoiceOrderPlayer({});
    GVMarkerLayerServices::setTaxiModuleQuery({});
    MapWindowTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }
  // A fresh fix at a map point, handed to the view as its location manager would.
  void fixAt(_ZGMapPoint point, double accuracy = 30) {
    // The map shifts the fix on its way in, so it lands near the given point and not exactly on
    // it. Tests that need the exact place read mapPoint() back from the record. The time comes
    // from the test clock, which keeps the fix fresh.
    const _ZGLocationCoordinate2D c = CoordinateTransformer::clientPointToCoordinate(point);
    // The view shifts fixes into the map datum: give it the unshifted position's neighbourhood.
    map_->didUpdateToLocation(platform::Location({c.latitude, c.longitude}, 30, accuracy, 10, 90, 0, clock_->date()));
  }
  // Tests use this after a fix, once the overlay has a marker to show.
  GVUserLocationView& marker() { return *overlay_->userLocationView(); }

  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<LocationOverlay> overlay_;
  int icons_ = 0;
  platform::ObserverToken iconPosts_;
};

TEST_F(LocationOverlayTest, TheFirstFixOfAnInstallationCentresTheMapAtLevel16) {
  // Far beyond the 64-unit tolerance used below, so a camera that stayed put cannot pass for one
  // that was centred.
  const _ZGMapPoint away{centre().x + 40000, centre().y + 30000};
  map_->setCenterCoordinate(away, 12, false, true);
  fixAt(centre());
  const _ZGMapPoint fix = map_->userLocation()->mapPoint();
  EXPECT_EQ(map_->scale(), 16);
  EXPECT_NEAR(map_->centerCoordinate().x, fix.x, 64);
  EXPECT_NEAR(map_->centerCoordinate().y, fix.y, 64);
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("firstLocated"));

  // Later fixes, and the first fix after a restart, leave the camera alone.
  map_->setCenterCoordinate(away, 12, false, true);
  fixAt(centre());
  // The flag has to be written out before the defaults are dropped and read again; otherwise the
  // simulated restart would look like a new installation and the next fix would centre the map.
  platform::UserDefaults::standard().synchronize();
  platform::UserDefaults::resetStandardForTesting();
  fixAt(centre());
  EXPECT_EQ(map_->scale(), 12);
  EXPECT_NEAR(map_->centerCoordinate().x, away.x, 64);
}

TEST_F(LocationOverlayTest, OneMarkerPerRecordMovedByEveryFix) {
  EXPECT_EQ(icons_, 0);
  EXPECT_TRUE(overlay_->annotationViewSet().empty()) << "nothing to show before a fix";
  fixAt(centre());
  ASSERT_EQ(overlay_->annotationViewSet().size(), 1u);
  EXPECT_EQ(overlay_->annotationViewSet()[0], overlay_->userLocationView());
  EXPECT_EQ(marker().imageName(), "location.png");
  EXPECT_EQ(marker().anchorPoint(), (platform::Point{12, 12})) << "the image's centre";
  EXPECT_EQ(overlay_->userLocationAnnotation()->userLocation(), map_->userLocation());
  // The engine's item is kept for comparison: a reload would replace it, so an unchanged pointer
  // shows that later fixes moved the existing marker.
  void* item = marker().itemId();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(icons_, 1);

  const struct {
    const char* name;
    bool navigatingInBackground;
    _ZGMapPoint offset;
  } cases[] = {{"animated", false, {3000, -2000}}, {"at once while navigation runs in the background", true, {-500, 800}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The query is answered from the current row, so the same kind of fix takes the animated path
    // first and the immediate one second.
    LocationOverlay::setNavigationBackgroundModeQuery([&] { return c.navigatingInBackground; });
    fixAt({centre().x + c.offset.x, centre().y + c.offset.y});
    const _ZGMapPoint fix = map_->userLocation()->mapPoint();
    EXPECT_EQ(marker().itemId(), item) << "the same marker: no reload for the same record";
    EXPECT_EQ(icons_, 1);
    const _ZGMapPoint shown = GLMapItemGetPoint(item);
    // Compares two truths: with navigation in the background the item is already at the fix,
    // otherwise it must still be short of it. After the engine step both rows must have arrived.
    EXPECT_EQ(shown.x == fix.x && shown.y == fix.y, c.navigatingInBackground) << "before the animation ran";
    stepEngine();
    EXPECT_EQ(GLMapItemGetPoint(item).x, fix.x);
    EXPECT_EQ(GLMapItemGetPoint(item).y, fix.y);
  }
}

TEST_F(LocationOverlayTest, WithoutAValidFixTheCalloutCannotOpen) {
  fixAt(centre());
  EXPECT_TRUE(marker().canShowCallout());
  // A failed update makes the position invalid without removing the marker; the next good fix
  // makes the callout available again.
  map_->didFailWithError(platform::Error{"kCLErrorDomain", 0, "denied", {}});
  EXPECT_TRUE(overlay_->disableUserLocationView());
  EXPECT_FALSE(marker().canShowCallout());
  fixAt(centre());
  EXPECT_FALSE(overlay_->disableUserLocationView());
  EXPECT_TRUE(marker().canShowCallout());
}

TEST_F(LocationOverlayTest, TypeAndCalloutButtonsFollowTheRecordAndTheSharingMap) {
  fixAt(centre());
  GVUserLocation& record = *map_->userLocation();
  const struct {
    const char* name;
    int state;
    bool share;
    int type;
    bool voiceButton;
  } cases[] = {
      {"normal", 0, false, GVOverlayTypeLocation, false},
      {"querying", 1, false, GVOverlayTypeLocation, false},
      {"replay", 2, false, GVOverlayTypeLocation, true},
      {"replay on the sharing map", 2, true, GVOverlayTypeLocationForShare, false},
      {"normal on the sharing map", 0, true, GVOverlayTypeLocationForShare, false},
  };
  // The fourth row keeps the replay state of the third and changes just the sharing flag, so the
  // voice button must vanish because of sharing alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the record's state, so that the refresh set off by the next line already sees the
    // sharing flag.
    overlay_->setLocationForShare(c.share);
    record.setUserLocationType(c.state);  // its notice refreshes the buttons
    EXPECT_EQ(overlay_->type(), c.type);
    EXPECT_EQ(marker().leftCalloutAccessoryView(), nullptr);
    // The cast yields null for a missing accessory, so one comparison covers the rows with and
    // without the button.
    auto* right = dynamic_cast<platform::Button*>(marker().rightCalloutAccessoryView().get());
    EXPECT_EQ(right != nullptr, c.voiceButton);
    if (right) {
      EXPECT_FALSE(right->isUserInteractionEnabled()) << "a tap falls through to the bubble";
      // The target is looked up by the overlay's GVOverlay base pointer, whose address may differ
      // from that of the whole object.
      EXPECT_TRUE(right->hasTarget(static_cast<GVOverlay*>(overlay_.get())));
    }
  }
}

TEST_F(LocationOverlayTest, TheBubbleOfTheVoiceOrderPlaysAndStopsIt) {
  auto player = std::make_shared<VoicePlayer>();
  LocationOverlay::setVoiceOrderPlayer(player);
  // The taxi screens offer the recording; there the user's marker opens the bubble.
  GVMarkerLayerServices::setTaxiModuleQuery([] { return true; });
  fixAt(centre());
  map_->userLocation()->setUserLocationType(GVUserLocation::UserLocationTypeReplay);
  map_->selectAnnotation(*overlay_->userLocationAnnotation(), false, false);
  auto callout = GVCalloutView::defaultCalloutView();
  ASSERT_EQ(callout->user(), &marker());
  EXPECT_EQ(overlay_->userLocationAnnotation()->title(), "重播录音");

  // Sends the touch-up action straight to the bubble's body, with no finger and no waiting for the
  // pop-in.
  auto tapBubble = [&] { callout->backgroundButton().sendActionsForControlEvents(platform::ControlEventTouchUpInside); };
  tapBubble();
  EXPECT_TRUE(player->playing);
  // The same tap stops the recording because the player now reports that it is playing.
  tapBubble();
  EXPECT_FALSE(player->playing);
  EXPECT_EQ(player->starts, 1);
  EXPECT_EQ(player->stops, 1);

  // Not in the replay state, or without a valid fix, the bubble plays nothing.
  map_->userLocation()->setUserLocationType(GVUserLocation::UserLocationTypeNormal);
  // The player is idle at this point, so a click that got past the state check would raise the
  // start count above 1.
  overlay_->clickCalloutView(*callout);
  map_->setUserLocationValid(false);
  // Back in the replay state but with the fix invalid, so here it is validity alone that must keep
  // the player silent.
  map_->userLocation()->setUserLocationType(GVUserLocation::UserLocationTypeReplay);
  overlay_->clickCalloutView(*callout);
  EXPECT_EQ(player->starts, 1);
}

TEST_F(LocationOverlayTest, OpeningTheMiniCalloutLooksTheAddressUp) {
  fixAt(centre());
  // No taxi query is set in this test, so selecting the marker opens the mini callout and not the
  // full bubble.
  map_->selectAnnotation(*overlay_->userLocationAnnotation(), false, false);
  EXPECT_EQ(GVMiniCalloutView::defaultCalloutView()->user(), &marker());
  EXPECT_NE(map_->userLocation()->reverseGeoCoder(), nullptr) << "the opening started the lookup";
  EXPECT_EQ(overlay_->userLocationAnnotation()->title(), "我的位置");
  // Read without letting any time pass, so the subtitle is still the text shown while the lookup
  // runs.
  EXPECT_EQ(overlay_->userLocationAnnotation()->subtitle(), "正在检索...");
}

}  // namespace
