// The main screen's zoom controls on the real screen over the sample city, on the hand-driven
// clock: the drag button zooms by the distance from where the drag began, keeps to its track,
// springs back and closes the track after a pause, is ended at once by mode changes and tab
// switches, and counts its statistics; the zoom buttons, the guide, the left-hand switch and
// whether taps reach the map.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/screen.hpp"
#include "settings/setting_keys.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

const std::string kMapRoot = std::string(VURN_SOURCE_DIR) + "/resources/map/";

// Shows the real main screen in a 320 by 568 window and drives it with touches on the test clock.
// The statistics belong to the whole process and keep what earlier tests counted, so checks
// compare with the baseline taken in SetUp and not with totals.
class ZoomControls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::string reason;
    if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    UserDefaults::resetStandardForTesting();
    UserDefaults::standard().setBool(kKeyUserActionStatUpLoad, true);
    UserDefaults::standard().setBool(kSettingUseLeftHand, true);
    // There is one manager for the process, and switching the setting on above does not help once
    // it has been made with statistics off. The counts could not be tested then, so the test is
    // skipped.
    if (!UserOpDataManager::sharedInstance()->isCanWriteUA()) {
      GTEST_SKIP() << "the shared statistics were made switched off earlier in this process";
    }
    baseline = *UserOpDataManager::sharedInstance()->uploadDataSet();
    Screen::mainScreen().setBounds({0, 0, 320, 568});
    Screen::mainScreen().setScale(2);
  }
  // The window holds the frame and the frame holds the screen, so they are let go from the outside
  // in, before the GL context is cleared and the base fixture torn down. This also runs after a
  // skip in SetUp, where the pointers are still null and reset() does nothing.
  void TearDown() override {
    window.reset();
    frame.reset();
    screen.reset();
    GLContext::clearCurrent();
    UiTest::TearDown();
    UserDefaults::resetStandardForTesting();
  }

  // The screen in a window, the guide already seen unless asked for.
  void show(bool guideSeen = true) {
    UserDefaults::standard().setBool(BaseViewController::kKeyZoomSliderIntro, guideSeen);
    window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    screen = std::make_shared<BaseViewController>(kMapRoot);
    frame = std::make_shared<KXFrameUINavigationController>(screen);
    screen->setFrameController(frame.get());
    window->setRootViewController(frame);
    window->makeKeyAndVisible();
    wait(0.1);  // the first frames lay the screen out
    ASSERT_NE(map(), nullptr);
    map()->setScale(15, false);
  }
  GVMapView* map() const { return screen->mapView(); }
  Button& thumb() const { return *screen->zoomButton(); }
  // A point of the main view in the window.
  Point inWindow(Point p) const { return screen->view()->convertPointToView(p, nullptr); }
  Point thumbCentre() const { return thumb().center(); }
  // Where a finger takes the thumb: its centre in whole points, so that distances are exact.
  Point grip() const {
    const Point p = inWindow(thumbCentre());
    return {std::round(p.x), std::round(p.y)};
  }
  // Lets the map's own animations (the zoom buttons') run out.
  void finishMapAnimations() {
    // Steps the engine by 90 frames of 1/60 s, 1.5 s in all. The engine is given absolute times,
    // apart from the test clock, and engineTime is kept between calls so that they go on rising
    // and do not start over.
    for (int i = 0; i < 90; ++i) GLMapStepAnimations(map()->engine(), engineTime += 1.0 / 60);
  }

  // What the statistics gained since the test began: a count, or the text appended to a value.
  int64_t countSince(std::string_view key) const {
    return (*UserOpDataManager::sharedInstance()->uploadDataSet())[key].asInt() - baseline[key].asInt();
  }
  // The texts are lists joined by commas. With a baseline of 13 and now 13,13 the part after the
  // old text and its comma is 13. An empty baseline has no comma to skip, and a text that has not
  // grown gives an empty result.
  std::string appendedSince(std::string_view key) const {
    const std::string now = (*UserOpDataManager::sharedInstance()->uploadDataSet())[key].asString();
    const std::string before = baseline[key].asString();
    if (before.empty()) return now;
    return now.size() > before.size() ? now.substr(before.size() + 1) : "";
  }

  std::shared_ptr<Window> window;
  std::shared_ptr<BaseViewController> screen;
  std::shared_ptr<KXFrameUINavigationController> frame;
  Value baseline;
  double engineTime = 100;
};

// Down on the thumb, the first move (where the drag's measure begins), the path, then up.
void dragThumb(Window& window, Point start, const std::vector<double>& path, bool lift = true) {
  // The values in path are offsets from start, not steps from one another: {40, -30} goes to 40
  // below the start and then to 30 above it. With lift false finger 1 stays down, and the caller
  // has to end the drag.
  window.touchDown(1, start);
  window.touchMove(1, start);
  for (double dy : path) window.touchMove(1, {start.x, start.y + dy});
  if (lift) window.touchUp(1, {start.x, start.y + (path.empty() ? 0 : path.back())});
}

TEST_F(ZoomControls, DragZoomsByTheDistanceFromItsStartWhateverThePath) {
  show();
  struct Case {
    const char* name;
    std::vector<double> path;  // the finger's y after each move, from the drag's start
    double factor;             // of the map's scale at the end
  };
  // The factor is 2 to the power of -y/80, with y the last offset: 160 down gives 2^-2 = 0.25, 80
  // up gives 2, and 40 down gives 2^-0.5, about 0.71. The first two cases differ only in the
  // points on the way, which must not change the result.
  const Case cases[] = {
      {"160 down in one move", {160}, 0.25},
      {"160 down, back and forth on the way", {40, -30, 200, 120, 160}, 0.25},
      {"80 up", {-20, -80}, 2},
      {"40 down", {40}, std::pow(2.0, -0.5)},
      {"a detour ending just below the start", {60, 0.5}, std::pow(2.0, -0.5 / 80)},
  };
  for (const Case& c : cases) {
    map()->setScale(15, false);
    const float before = map()->getScale();
    dragThumb(*window, grip(), c.path);
    EXPECT_NEAR(map()->getScale() / before, c.factor, 1e-4) << c.name;
    // Longer than the 0.3 s spring back, the 3 s pause and the 0.2 s closing together, so that the
    // next drag finds the thumb at rest on a closed track.
    wait(4);
  }
}

TEST_F(ZoomControls, ADragThatNeverMovesCountsNothingAndLeavesTheScale) {
  show();
  const float before = map()->getScale();
  const Point at = inWindow(thumbCentre());
  // Down and up with no move between, unlike dragThumb, whose first move begins the drag's
  // measure. The track opens all the same.
  window->touchDown(1, at);
  EXPECT_FALSE(screen->zoomSlideView()->isHidden()) << "touching opens the track";
  window->touchUp(1, at);
  EXPECT_EQ(map()->getScale(), before);
  for (const char* key : {"I_M_ZOOM_CLK", "I_R_ZOOM_CLK"}) EXPECT_EQ(countSince(key), 0) << key;
  for (const char* key : {"I_M_ZOOM_SCALE", "I_M_ZOOM_CHANGE"}) EXPECT_EQ(appendedSince(key), "") << key;
}

TEST_F(ZoomControls, TheThumbKeepsToTheTrackShrunkAtBothEnds) {
  show();
  const Rect track = screen->zoomSlideViewFrame();
  // With more than 200 points the middle case is free of both ends: half the track less 28 leaves
  // over 72, and the finger goes only 30 below the middle.
  ASSERT_GT(track.height(), 200);
  const Point start = inWindow(thumbCentre());
  window->touchDown(1, start);
  window->touchMove(1, start);
  struct Case {
    double fingerY;  // in the main view
    double thumbY;
  };
  const Case cases[] = {
      {track.minY() - 100, track.minY() + 28},
      {track.minY() + 10, track.minY() + 28},
      {track.midY() + 30, track.midY() + 30},
      {track.maxY() - 10, track.maxY() - 28},
      {track.maxY() + 300, track.maxY() - 28},
  };
  for (const Case& c : cases) {
    // One drag runs through all the cases, so the thumb must also come back under the finger after
    // the finger has been beyond an end, with no distance carried over.
    window->touchMove(1, inWindow({track.midX(), c.fingerY}));
    EXPECT_EQ(thumbCentre(), (Point{track.midX(), c.thumbY})) << "finger at " << c.fingerY;
  }
  window->touchUp(1, inWindow({track.midX(), track.midY()}));
}

TEST_F(ZoomControls, LettingGoCountsTheDragAndNavigationCountsTheRouteKeyToo) {
  struct Case {
    const char* name;
    int mode;
    bool navigatingFact;
    int64_t routeClicks;
  };
  const Case cases[] = {
      {"plain map", BaseViewUIModeMain, false, 0},
      {"navigation mode", BaseViewUIModeNavigation, false, 1},
      {"navigation running under another mode", BaseViewUIModeMain, true, 1},
  };
  show();
  // The expected texts grow with the cases, because the statistics are read since the start of the
  // test: after the third case the scales are 13,13,13 and the changes -2,-2,-2.
  std::string scales, changes;
  int64_t clicks = 0, routeClicks = 0;
  for (const Case& c : cases) {
    screen->setLayoutFactsProvider([&c] {
      BaseViewLayoutFacts facts;
      facts.isNavigating = c.navigatingFact;
      return facts;
    });
    screen->setUiMode(c.mode);
    screen->changeUI();
    map()->setScale(15, false);
    dragThumb(*window, grip(), {100, 160});  // two levels out
    ++clicks;
    routeClicks += c.routeClicks;
    scales += (scales.empty() ? "" : ",") + std::string("13");
    changes += (changes.empty() ? "" : ",") + std::string("-2");
    EXPECT_EQ(countSince("I_M_ZOOM_CLK"), clicks) << c.name;
    EXPECT_EQ(countSince("I_R_ZOOM_CLK"), routeClicks) << c.name;
    EXPECT_EQ(appendedSince("I_M_ZOOM_SCALE"), scales) << c.name;
    EXPECT_EQ(appendedSince("I_M_ZOOM_CHANGE"), changes) << c.name;
    wait(4);
  }
}

TEST_F(ZoomControls, ModeChangesAndTabSwitchesEndADragAtOnce) {
  struct Case {
    const char* name;
    std::function<void(BaseViewController&)> interrupt;
  };
  const Case cases[] = {
      {"leaving navigation", [](BaseViewController& s) { s.restoreUiMode(); }},
      {"a tab switch", [](BaseViewController& s) {
         NotificationCenter::defaultCenter().post("GVSwitchTablebarNotification", Value(int64_t(TablebarIdRoute)));
       }},
      {"a lost touch", [this](BaseViewController&) { window->touchCancel(1, inWindow(thumbCentre())); }},
  };
  show();
  int64_t clicks = 0;
  for (const Case& c : cases) {
    // Navigation mode makes the check of the route key meaningful: a drag ended by lifting the
    // finger counts it there, while one cut short does not.
    screen->setUiMode(BaseViewUIModeNavigation);
    screen->changeUI();
    map()->setScale(15, false);
    dragThumb(*window, grip(), {80}, false);
    // Half way through the 0.2 s opening of the track, so closing at once also has to break off a
    // running animation.
    wait(0.1);
    c.interrupt(*screen);
    ++clicks;
    EXPECT_EQ(countSince("I_M_ZOOM_CLK"), clicks) << c.name;
    EXPECT_EQ(countSince("I_R_ZOOM_CLK"), 0) << c.name << ": never counted by an ended drag";
    EXPECT_TRUE(appendedSince("I_M_ZOOM_CHANGE").ends_with("-1")) << c.name;
    // Closed at once, not animated: 56 points about the open track's middle.
    const Rect open = screen->zoomSlideViewFrame();
    EXPECT_TRUE(screen->zoomSlideView()->isHidden()) << c.name;
    EXPECT_EQ(screen->zoomSlideView()->frame(), Rect(open.x(), open.midY() - 28, open.width(), 56)) << c.name;
    // The frame is the value set on the view, while the presentation layer is what shows at this
    // moment. Both being 56 high means that no closing animation is under way.
    EXPECT_EQ(screen->zoomSlideView()->layer().presentation().bounds.size.height, 56) << c.name;
    EXPECT_EQ(thumbCentre(), open.center()) << c.name;
    EXPECT_EQ(thumb().layer().presentation().position, open.center()) << c.name;
    EXPECT_EQ(thumb().imageForState(ControlStateNormal), imageNamed("ic_drag_normal")) << c.name;
    // The finger lifting later counts nothing more.
    window->touchUp(1, inWindow(open.center()));
    EXPECT_EQ(countSince("I_M_ZOOM_CLK"), clicks) << c.name;
    screen->handleSwitchTablebar(TablebarIdMap);
    wait(4);
  }
}

TEST_F(ZoomControls, TheTrackOpensClosesAfterAPauseAndStaysOpenForANewTouch) {
  show();
  const Rect open = screen->zoomSlideViewFrame();
  const Rect closed(open.x(), open.midY() - 28, open.width(), 56);
  View& track = *screen->zoomSlideView();
  auto shownHeight = [&] { return track.layer().presentation().bounds.size.height; };
  EXPECT_TRUE(track.isHidden());
  EXPECT_EQ(track.frame(), closed);

  const Point start = inWindow(thumbCentre());
  window->touchDown(1, start);
  EXPECT_FALSE(track.isHidden());
  EXPECT_EQ(thumb().imageForState(ControlStateNormal), imageNamed("button_zoom_active"));
  EXPECT_EQ(thumb().backgroundImageForState(ControlStateNormal), imageNamed("clearColor"));
  wait(0.1);
  EXPECT_GT(shownHeight(), 56);
  EXPECT_LT(shownHeight(), open.height()) << "opening takes 0.2 s";
  wait(0.1);
  EXPECT_EQ(shownHeight(), open.height());

  window->touchMove(1, start);
  window->touchMove(1, {start.x, start.y + 60});
  window->touchUp(1, {start.x, start.y + 60});
  wait(0.15);
  EXPECT_NE(thumb().layer().presentation().position, open.center()) << "springing back takes 0.3 s";
  wait(0.15);
  EXPECT_EQ(thumb().layer().presentation().position, open.center());
  // Counted from the thumb's return: 2.95 s is just short of the 3 s pause, and the 0.15 s after
  // it reaches 3.1 s, half way into the closing.
  wait(2.95);
  EXPECT_EQ(shownHeight(), open.height()) << "the track waits 3 s after the thumb is back";
  wait(0.15);
  EXPECT_LT(shownHeight(), open.height()) << "then closes over 0.2 s";

  // A touch while it closes opens it again, and it stays open.
  window->touchDown(1, start);
  // Longer than what was left of the closing, so if the end of that animation were still to act,
  // the track would be hidden by now.
  wait(0.5);
  EXPECT_FALSE(track.isHidden());
  EXPECT_EQ(shownHeight(), open.height());
  EXPECT_EQ(thumb().imageForState(ControlStateNormal), imageNamed("button_zoom_active"));
  window->touchUp(1, start);
  wait(0.3 + 3.0 + 0.2);
  EXPECT_TRUE(track.isHidden());
  EXPECT_EQ(track.frame(), closed);
  EXPECT_EQ(thumb().imageForState(ControlStateNormal), imageNamed("ic_drag_normal"));
  EXPECT_EQ(thumb().backgroundImageForState(ControlStateNormal), imageNamed("button_menu_map_normal"));
}

TEST_F(ZoomControls, TheThumbShowsOnTouchesOfTheMapAndHidesFiveSecondsAfter) {
  show();
  wait(5.1);
  EXPECT_TRUE(thumb().isHidden()) << "the first mode change asked for it to hide";
  screen->showZoomButton();
  EXPECT_FALSE(thumb().isHidden());
  screen->hideZoomButtonAfterDelay();
  wait(4.9);
  screen->showZoomButton();  // a new touch before the time is up
  screen->hideZoomButtonAfterDelay();
  // The second request replaces the first: 9.8 s after the first one the thumb is still shown, and
  // it hides only once 5 s have passed since the second.
  wait(4.9);
  EXPECT_FALSE(thumb().isHidden());
  wait(0.2);
  EXPECT_TRUE(thumb().isHidden());
}

TEST_F(ZoomControls, ZoomButtonsCountByModeAndStopAtTheEndLevels) {
  show();
  struct Click {
    int mode;
    int tag;
    std::vector<const char*> keys;
    int levelChange;
  };
  const Click clicks[] = {
      {BaseViewUIModeMain, 1, {}, +1},
      {BaseViewUIModeRouteResult, 0, {"I_R_ZOOM_CLK"}, -1},
      {BaseViewUIModeSearchAround, 1, {"I_P_ZOOM_CLK"}, +1},
      {BaseViewUIModeNavigation, 1, {"I_N_M_Z_I"}, +1},
      {BaseViewUIModeNavigation, 0, {"I_N_M_Z_O"}, -1},
  };
  // Counts add up over the clicks, and operator[] makes a missing key 0, so the check also covers
  // the keys that a click must leave alone.
  std::map<std::string, int64_t> expected;
  for (const Click& c : clicks) {
    screen->setUiMode(c.mode);
    map()->setScale(12, false);
    Button& button = c.tag == 1 ? *screen->zoomInButton() : *screen->zoomOutButton();
    ASSERT_EQ(button.tag(), c.tag);
    // The event is sent straight to the button, with no touch that would have to hit it. The scale
    // then moves on the engine's time, so finishMapAnimations must run before it is read.
    button.sendActionsForControlEvents(ControlEventTouchUpInside);
    finishMapAnimations();
    EXPECT_EQ(map()->scale(), 12 + c.levelChange) << "mode " << c.mode;
    for (const char* key : c.keys) ++expected[key];
    for (const char* key : {"I_R_ZOOM_CLK", "I_P_ZOOM_CLK", "I_N_M_Z_I", "I_N_M_Z_O"}) {
      EXPECT_EQ(countSince(key), expected[key]) << key << " after mode " << c.mode;
    }
    screen->restoreUiMode();
  }

  struct Level {
    int level;
    bool zoomIn, zoomOut;
  };
  // 19 and 3 are the end levels: at 19 only zooming out is left, at 3 only zooming in, and 12
  // allows both.
  for (const Level& l : {Level{19, false, true}, Level{3, true, false}, Level{12, true, true}}) {
    map()->setScale(l.level, false);
    screen->updateMapZoomTool();
    EXPECT_EQ(screen->zoomInButton()->isEnabled(), l.zoomIn) << "level " << l.level;
    EXPECT_EQ(screen->zoomOutButton()->isEnabled(), l.zoomOut) << "level " << l.level;
  }
}

TEST_F(ZoomControls, ThePanelStaysHiddenAndTakesTheAlphaItIsGiven) {
  show();
  auto& center = NotificationCenter::defaultCenter();
  EXPECT_TRUE(screen->zoomView()->isHidden());
  for (bool shown : {true, false}) {
    // Shown by hand before the post, so that finding it hidden afterwards is the work of the
    // notification.
    screen->zoomView()->setHidden(false);
    center.post("GVMapZoomToolDidChangeNotification", Value(shown));
    EXPECT_TRUE(screen->zoomView()->isHidden()) << "whatever the switch says";
  }
  screen->setUiMode(BaseViewUIModeTaxi);
  center.post(GVHandleSetZoomViewAlphaNotification, Value(0.4));
  EXPECT_DOUBLE_EQ(screen->zoomView()->alpha(), 0.4);
  // The alpha is accepted as a Value or as a plain float. 0.25 is exact as a float, which the
  // comparison as doubles needs; 0.4f would not equal 0.4.
  center.post(GVHandleSetZoomViewAlphaNotification, 0.25f);
  EXPECT_DOUBLE_EQ(screen->zoomView()->alpha(), 0.25);
  // Leaving the taxi mode posts this same notification with 1, which undoes the 0.25.
  screen->restoreUiMode();
  EXPECT_DOUBLE_EQ(screen->zoomView()->alpha(), 1.0) << "leaving taxi ordering";
}

TEST_F(ZoomControls, TheGuideIsShownOncePerInstallation) {
  show(false);
  ASSERT_NE(screen->guideView(), nullptr) << "the first time the screen appeared";
  // Holds on to the guide after the screen has let it go, so that its missing superview can be
  // checked below.
  const std::shared_ptr<View> guide = screen->guideView()->shared_from_this();
  EXPECT_EQ(guide->superview(), screen->view().get());
  EXPECT_EQ(guide->frame(), screen->view()->bounds());
  // The flag is already set while the guide is still showing, so it does not depend on the tap
  // that removes it.
  EXPECT_TRUE(UserDefaults::standard().boolForKey(BaseViewController::kKeyZoomSliderIntro));
  // The picture's middle is level with the slider's, laid out before it was placed.
  auto* picture = dynamic_cast<ImageView*>(guide->subviews().back().get());
  ASSERT_TRUE(picture && picture->image() == imageNamed("ic_guide"));
  EXPECT_EQ(picture->frame().x(), 0);
  EXPECT_EQ(picture->frame().midY(), screen->zoomSlideViewFrame().midY());
  EXPECT_FALSE(thumb().isHidden());

  // Its button takes the tap that removes it.
  window->touchDown(1, inWindow({200, 300}));
  window->touchUp(1, inWindow({200, 300}));
  EXPECT_EQ(screen->guideView(), nullptr);
  EXPECT_EQ(guide->superview(), nullptr);
  // Appearing again, on this screen or on another made later, shows nothing.
  screen->viewDidAppear(false);
  EXPECT_EQ(screen->guideView(), nullptr);
  auto again = std::make_shared<BaseViewController>(kMapRoot);
  // Called for its effect of loading the view, since this screen is in no window that would ask
  // for it.
  again->view();
  again->viewDidAppear(false);
  EXPECT_EQ(again->guideView(), nullptr);
}

TEST_F(ZoomControls, TheLeftHandSwitchLaysTheScreenOutOnTheNextFrame) {
  show();
  screen->animationLoop(0.5);
  const double leftX = screen->locationButton()->frame().x();
  ASSERT_EQ(leftX, 4);
  UserDefaults::standard().setBool(kSettingUseLeftHand, false);
  NotificationCenter::defaultCenter().post(GVMapUseLeftHandChangeNotification, Value(false));
  EXPECT_FALSE(screen->useLeftHand());
  EXPECT_EQ(screen->locationButton()->frame().x(), leftX) << "not at once";
  EXPECT_TRUE(screen->isChangeUIPending());
  screen->animationLoop(0.5 + 1.0 / 60);
  // The width of 320 less the button's 40 and the same margin of 4 that it had on the left, so
  // 276.
  EXPECT_EQ(screen->locationButton()->frame().x(), 320 - 40 - 4);
  EXPECT_EQ(screen->zoomSlideViewFrame().midX(), screen->locationButton()->frame().midX());
  EXPECT_EQ(thumbCentre(), screen->zoomSlideViewFrame().center());
}

TEST_F(ZoomControls, TapsReachTheMapUnlessTheDiscoverTabRestsOverIt) {
  show();
  std::vector<bool> taps;
  auto observer = NotificationCenter::defaultCenter().addObserver(
      kGVMapViewDidSingleTapNotification, [&taps](const Notification& n) { taps.push_back(std::any_cast<bool>(n.object)); });
  auto tapMap = [&] {
    window->touchDown(7, inWindow({200, 250}));
    wait(0.05);
    window->touchUp(7, inWindow({200, 250}));
    wait(0.6);
  };
  struct Case {
    const char* name;
    int tab;
    bool navigating;  // hides the tab bar below the bottom outside the map tab
    bool allowed;
  };
  // Only the discover tab with its bar at rest keeps taps from the map. The third case is the same
  // tab with the bar moved away by navigation, so the tab alone does not decide.
  const Case cases[] = {
      {"map tab", TablebarIdMap, false, true},
      {"discover tab, its bar at rest", TablebarIdDiscover, false, false},
      {"discover tab, its bar moved away", TablebarIdDiscover, true, true},
      {"me tab", TablebarIdMe, false, true},
  };
  for (const Case& c : cases) {
    screen->setLayoutFactsProvider([&c] {
      BaseViewLayoutFacts facts;
      facts.isNavigating = c.navigating;
      return facts;
    });
    screen->handleSwitchTablebar(c.tab);
    screen->changeUI();
    EXPECT_EQ(screen->isAllowClickInMap(), c.allowed) << c.name;
    taps.clear();
    tapMap();
    EXPECT_EQ(taps.size(), c.allowed ? 1u : 0u) << c.name;
  }
}

}  // namespace
