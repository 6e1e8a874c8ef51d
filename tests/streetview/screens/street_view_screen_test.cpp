// The street-view screen's own rules, on a real OpenGL ES context (skipped without one) and a
// hand-driven clock: the map's drawing given up at the entry and back exactly once when the screen
// goes, the time on screen counted, the title bar's toggling and its counts, the back button during
// the hide animation, one no-Wi-Fi alert at a time, titles, a place named "我的位置: …", a spot
// without panorama, and the engine's orientations.
#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/notification_center.hpp"
#include "streetview/screens/street_view_controller.hpp"
#include "streetview/screens/street_view_screen_host.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

class StreetViewScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    clock_ = std::make_shared<ManualClock>();
    Clock::setCurrent(clock_);
    Application::sharedApplication().resetForTesting();
    Screen::mainScreen().setBounds({0, 0, 320, 480});
    host_ = StreetViewScreenHost::shared();
    StreetViewScreenHost& host = StreetViewScreenHost::shared();
    host.closeMapDrawing = [this] { ++closes_; };
    host.openMapDrawing = [this] { ++opens_; };
    host.accumulateCount = [this](std::string_view key, int64_t count) { counted_[std::string(key)] += count; };
    GVUserActionStatistics::setCounter([this](std::string_view key) { ++counted_[std::string(key)]; });
    window_ = std::make_shared<Window>(Rect(0, 0, 320, 480));
    // As in the app, the screen opens over a controller inside the window's navigation
    // controller: the entry zooms the presenter's view, not the view the presentation replaces
    // (presented from a zoomed root, the screen took the zoomed size and drew at twice and then
    // four times the screen's pixels, a minute of software drawing in this suite).
    presenter_ = std::make_shared<ViewController>();
    frame_ = std::make_shared<NavigationController>(presenter_);
    frame_->setNavigationBarHidden(true, false);
    window_->setRootViewController(frame_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    if (!clock_) return;
    window_.reset();
    frame_.reset();
    presenter_.reset();
    RunLoop::main().runUntilIdle();
    GVUserActionStatistics::setCounter({});
    StreetViewScreenHost::shared() = host_;
    Clock::setCurrent(nullptr);
    GLContext::clearCurrent();
  }
  void run(double seconds) { RunLoop::main().runFor(seconds); }
  static std::shared_ptr<JsonPOIInfo> place(const std::string& name, const std::string& svid) {
    Value content = Value::dictionary({{"name", name}, {"pointx", 13053220}, {"pointy", 3745391},
                                       {"xpinfo", Value::dictionary({{"svid", svid}, {"src", 1}})}});
    return JsonPOIInfo::initWithContent(content);
  }

  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<ManualClock> clock_;
  StreetViewScreenHost host_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<NavigationController> frame_;
  std::shared_ptr<ViewController> presenter_;
  int closes_ = 0;
  int opens_ = 0;
  std::map<std::string, int64_t> counted_;
};

TEST_F(StreetViewScreenTest, TheMapsDrawingIsLentOnceAndGivenBackOnceWithTheTimeOnScreen) {
  std::weak_ptr<StreetViewController> weak;
  {
    auto screen = StreetViewController::create();
    weak = screen;
    screen->startWithPOI(place("我的位置: 长江中路", "0100HF0003"), *presenter_);
    EXPECT_EQ(closes_, 1) << "given up at the entry";
    EXPECT_EQ(screen->displayPOIName(), "长江中路");
    ASSERT_TRUE(screen->navigationBar());
    EXPECT_EQ(screen->navigationBar()->title(), "长江中路");
  }
  run(1.0);  // the zoom, then the presentation
  auto screen = weak.lock();
  ASSERT_TRUE(screen) << "presented, the screen is held by its navigation controller";
  EXPECT_TRUE(screen->hasMapDrawing());
  clock_->advance(12.9);
  screen.reset();
  // Dismissed from outside: the teardown destroys the view and gives the drawing back.
  presenter_->dismissViewControllerAnimated(false);
  run(0.1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(closes_, 1);
  EXPECT_GE(counted_["I_SVG_DU"], 12);
  EXPECT_LT(counted_["I_SVG_DU"], 15);
}

TEST_F(StreetViewScreenTest, TheBackButtonClosesOnceAfterItsAnimation) {
  auto screen = StreetViewController::create();
  screen->start(*presenter_, "0100HF0003", 0, 90, nullptr);
  run(1.0);
  // The window's controller presents the screen on the presenter's behalf, in a navigation
  // controller that flips away when dismissed with animation, under a light status bar.
  ASSERT_NE(frame_->presentedViewController(), nullptr);
  EXPECT_EQ(frame_->presentedViewController()->modalTransitionStyle(), ModalTransitionStyle::FlipHorizontal);
  EXPECT_EQ(Application::sharedApplication().statusBarStyle(), StatusBarStyle::LightContent);
  screen->handleBackButton();
  EXPECT_TRUE(screen->isClosing());
  EXPECT_EQ(opens_, 0) << "not before the shrinking animation ends";
  run(1.0);
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(counted_["I_SVG_Q"], 1);
  EXPECT_EQ(frame_->presentedViewController(), nullptr);
  screen.reset();
  run(0.1);
  EXPECT_EQ(opens_, 1) << "the teardown after the back button gives nothing back again";
}

TEST_F(StreetViewScreenTest, TitleBarAlertsAndTitles) {
  auto screen = StreetViewController::create();
  screen->start(*presenter_, "0100HF0003", 0, 0, nullptr);
  run(1.0);
  EXPECT_TRUE(screen->isTitleBarShown());
  screen->handleSwitchNavigator(true);
  EXPECT_TRUE(screen->isHidingNavigator());
  screen->handleBackButton();
  EXPECT_FALSE(screen->isClosing()) << "the back button during the hide animation does nothing";
  run(0.5);
  EXPECT_FALSE(screen->isTitleBarShown());
  EXPECT_EQ(counted_["I_SVG_SW_TI_OFF"], 1);
  screen->handleSwitchNavigator(false);
  EXPECT_TRUE(screen->isTitleBarShown());
  EXPECT_EQ(counted_["I_SVG_SW_TI_ON"], 1);

  screen->handleNoWifiAlert();
  auto first = screen->alertView();
  screen->handleNoWifiAlert();
  EXPECT_EQ(screen->alertView(), first) << "one alert at a time";

  screen->handleTitle("");
  EXPECT_EQ(screen->navigationBar()->title(), "Corvath地图");
  screen->handleTitle("长江中路");
  EXPECT_EQ(screen->navigationBar()->title(), "长江中路");

  for (int gesture : {0, 5, -1}) screen->streetViewDidNofifyGestureEvent(*screen->streetView(), gesture);
  EXPECT_EQ(counted_.count("I_SVG_MV"), 0u);
}

TEST_F(StreetViewScreenTest, APlaceWithoutPanoramaShowsTheDataError) {
  auto screen = StreetViewController::create();
  screen->startWithPOI(place("长江中路", ""), *presenter_);
  ASSERT_TRUE(screen->lastErrorAlert());
  EXPECT_EQ(screen->lastErrorAlert()->message(), "数据错误，请稍后重试！");
  run(1.0);
  screen->handleBackButton();
  run(1.0);
}

// Without a place the detail bar's record is made up and becomes the map's long-pressed point:
// the recommended spot's name and position, or "街景点" at the engine's origin.
TEST_F(StreetViewScreenTest, TheDetailBarsRecordWithoutAPlace) {
  Value spot = Value::dictionary({{"svid", "0100HF0003"}, {"name", "三孝口"}, {"pointx", "13053220"}, {"pointy", "3745391"}});
  auto recommended = StreetViewController::create();
  recommended->start(*presenter_, "0100HF0003", 0, 90, JsonStreetviewPOIInfo::withSpot(spot));
  run(1.0);
  const auto record = recommended->anyPOI();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name(), "三孝口");
  EXPECT_EQ(record->addr(), "") << "a spot without address still gives a record";
  EXPECT_EQ(record->pointx().asInt(), 13053220);
  EXPECT_EQ(record->svid(), "0100HF0003");
  EXPECT_EQ(record->category(), "长按选择的点");
  ASSERT_TRUE(recommended->detailViewController());
  EXPECT_EQ(recommended->detailViewController()->nameLabel()->text(), "三孝口");
  recommended->handleBackButton();
  run(1.0);

  auto bare = StreetViewController::create();
  bare->start(*presenter_, "0100HF0003", 0, 0, nullptr);
  run(1.0);
  const auto point = bare->anyPOI();
  ASSERT_TRUE(point);
  EXPECT_EQ(point->name(), "街景点");
  EXPECT_NE(point, bare->anyPOI()) << "each call builds a new record";
  bare->handleBackButton();
  run(1.0);
}

// The detail bar's destination and map buttons close the street view to the main screen: the
// route search pushed there towards the place, or the place focused on the map.
TEST_F(StreetViewScreenTest, TheDetailsDestinationAndMapButtonsCloseToTheMainScreen) {
  Value spot = Value::dictionary({{"svid", "0100HF0003"}, {"name", "三孝口"}, {"pointx", "13053220"}, {"pointy", "3745391"}});
  StreetViewScreenHost& host = StreetViewScreenHost::shared();
  host.frameController = [this] { return frame_.get(); };
  bool endGiven = false;
  auto routeSearch = std::make_shared<ViewController>();
  host.routeSearchScreen = [&](std::shared_ptr<GVPointInfo> end) {
    endGiven = end != nullptr;
    return routeSearch;
  };
  // The map button resets the place card, then asks the main screen to select the record.
  std::vector<std::string> posted;
  std::vector<GVFocusAnnotation> focused;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  auto reset = center.addObserver(kGVResetPOIMiniDetailNotification, [&](const Notification&) { posted.emplace_back("reset"); });
  auto focus = center.addObserver(GVFocusAnnotationNotification, [&](const Notification& n) {
    posted.emplace_back("focus");
    if (const auto* request = std::any_cast<GVFocusAnnotation>(&n.object)) focused.push_back(*request);
  });
  const auto placeFocused = [&]() -> std::shared_ptr<JsonPOIInfo> {
    if (focused.empty()) return nullptr;
    const auto* annotation = dynamic_cast<const GVPlaceAnnotation*>(focused.back().annotation.get());
    return annotation ? annotation->place() : nullptr;
  };

  const auto openAtSpot = [&] {
    auto screen = StreetViewController::create();
    screen->start(*presenter_, "0100HF0003", 0, 90, JsonStreetviewPOIInfo::withSpot(spot));
    run(1.0);
    return screen;
  };

  auto toRoute = openAtSpot();
  ASSERT_TRUE(toRoute->detailViewController());
  toRoute->streetViewDetailControllerDidClickDestination(*toRoute->detailViewController());
  run(1.0);
  EXPECT_EQ(frame_->presentedViewController(), nullptr);
  EXPECT_TRUE(endGiven);
  EXPECT_EQ(frame_->topViewController(), routeSearch.get());
  EXPECT_EQ(counted_["I_SVD_DST"], 1);

  frame_->popToRootViewControllerAnimated(false);
  auto toMap = openAtSpot();
  ASSERT_TRUE(toMap->detailViewController());
  toMap->streetViewDetailControllerDidClickMap(*toMap->detailViewController());
  run(1.0);
  EXPECT_EQ(frame_->presentedViewController(), nullptr);
  EXPECT_EQ(posted, (std::vector<std::string>{"reset", "focus"}));
  ASSERT_TRUE(placeFocused());
  EXPECT_EQ(placeFocused()->name(), "三孝口");
  EXPECT_EQ(focused.back().delaySeconds, 0.8);
  EXPECT_FALSE(focused.back().animated);
  EXPECT_EQ(counted_["I_SVD_MAP"], 1);

  // Opened from a place card: the place itself is focused, through the one annotation its marker
  // shows, so the marker on the map is selected again.
  auto card = place("长江中路", "0100HF0003");
  auto marker = GVPlaceAnnotation::forPlace(card);
  auto fromCard = StreetViewController::create();
  fromCard->startWithPOI(card, *presenter_);
  run(1.0);
  ASSERT_TRUE(fromCard->detailViewController());
  fromCard->streetViewDetailControllerDidClickMap(*fromCard->detailViewController());
  run(1.0);
  ASSERT_EQ(focused.size(), 2u);
  EXPECT_EQ(focused.back().annotation, marker);
  EXPECT_EQ(counted_["I_SVD_MAP"], 2);
}

// Sharing without the picker in this build: the link is made and the screen is back to normal.
TEST_F(StreetViewScreenTest, ShareButtonWithoutThePicker) {
  auto screen = StreetViewController::create();
  screen->start(*presenter_, "0100HF0003", 0, 0, nullptr);
  run(1.0);
  screen->handleSwitchNavigator(false);
  screen->handleShareButton();
  EXPECT_EQ(counted_.count("I_SVG_SH"), 0u) << "nothing while the title bar is hidden";
  screen->handleSwitchNavigator(false);
  screen->handleShareButton();
  EXPECT_EQ(counted_["I_SVG_SH"], 1);
  EXPECT_FALSE(screen->isOpeningShare());
  EXPECT_FALSE(screen->isPauseDeviceMotion());
  if (screen->shareLink()) {
    EXPECT_NE(screen->shareLink()->urlToShare.find("#pano="), std::string::npos);
  }
  screen->handleBackButton();
  run(1.0);
}

TEST(StreetViewScreenOrientation, EngineOrientations) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 0}};
  for (auto [device, engine] : cases) EXPECT_EQ(StreetViewController::engineOrientation(device), engine) << device;
}

}  // namespace
