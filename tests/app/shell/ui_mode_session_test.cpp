// A headless session of the application in which the real main screen goes through its eight UI
// modes in the orders their callers use: entered with a saved state and left by a return, set
// without saving, the stack emptied. After each step's layout pass the frames and switches of the
// screen are compared with a table of what each mode shows, first for the left hand (the
// default), then for the right; and each mode's picture is compared with its golden image.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "search/poi_dot_overlay.hpp"
#include "search/poi_search_result_overlay.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "settings/setting_keys.hpp"
#include "taxi/screens/taxi_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// At most 0.3 % of the pixels may differ by more than 48 levels (of 255, in any channel): glyph and
// map-label edges differ that much between machines, while a bar or a text drawn wrong, the dark
// navigation tool bar, or a map not drawn or drawn in another mode changes far more. A light
// button moved over the light map may not: the controls' places are the frame table's to check.
// VURN_UPDATE_GOLDEN=1 writes the pictures anew (tests/fixtures/app/ui_mode_*.png).
constexpr ui_golden::Tolerance kPictureTolerance{48, 0.003};

// ---- The steps, in the orders the modes' callers use them.

enum class Op {
  Set,               // GVSetBaseViewModeNotification: the mode, the state left saved
  SetWithoutBackup,  // setUiMode(mode, NO)
  Restore,           // GVShowRouteMapViewNotification: back to the saved state
  ClearStack,        // clearUiModeStack
  Tab,               // GVSwitchTablebarNotification (no badge is tapped, so the marks stay)
  MoveMap,           // the map moved away from the user, as a drag would
};

struct Step {
  Op op;
  int argument;             // the mode or the tab
  int mode;                 // shown afterwards
  std::vector<int> packs;   // the modes saved on the stack afterwards
  const char* picture = nullptr;
};

const std::vector<Step> kTour = {
    {Op::ClearStack, 0, 1, {}, "ui_mode_1_main"},
    // A route result, navigation from it and back; the preview and the point picker over it.
    {Op::Set, 2, 2, {1}, "ui_mode_2_route_result"},
    {Op::MoveMap, 0, 2, {1}},
    {Op::Set, 4, 4, {1, 2}, "ui_mode_4_navigation"},
    {Op::Restore, 0, 2, {1}},
    {Op::Set, 6, 6, {1, 2}, "ui_mode_6_route_preview"},
    {Op::Restore, 0, 2, {1}},
    {Op::Set, 5, 5, {1, 2}, "ui_mode_5_point_picker"},
    {Op::Restore, 0, 2, {1}},
    {Op::Restore, 0, 1, {}},
    {Op::Set, 3, 3, {1}, "ui_mode_3_location_share"},
    {Op::Restore, 0, 1, {}},
    {Op::Set, 7, 7, {1}, "ui_mode_7_search_around"},
    {Op::Restore, 0, 1, {}},
    // Taxi ordering, ended by the taxi screens setting mode 1: only the taxi state stays saved.
    {Op::Set, 8, 8, {1}, "ui_mode_8_taxi"},
    {Op::Set, 1, 1, {8}},
    // Results around a point shown without saving, the stack emptied, and a return with nothing
    // saved: mode 1, saving the state it left.
    {Op::SetWithoutBackup, 7, 7, {8}},
    {Op::ClearStack, 0, 7, {}},
    {Op::Restore, 0, 1, {7}},
    // Results around a point over the discover tab hide its screen; the return shows it again.
    {Op::Tab, TablebarIdDiscover, 1, {7}},
    {Op::Set, 7, 7, {7, 1}},
    {Op::Restore, 0, 1, {}},
    // The map tab again: every bar, button and mark the modes brought has gone. (The map's
    // labels may sit elsewhere than at the start: their placement follows the map's moves.)
    {Op::Tab, TablebarIdMap, 1, {}, "ui_mode_1_after_every_mode"},
};

constexpr double kFirstStepSeconds = 2.0;
// Long enough for the map's moves, its tilt into navigation and its labels' fades to end before
// a picture.
constexpr double kStepSecondsBeforeAPicture = 1.5;
// Enough for the relayout on the next frame.
constexpr double kStepSecondsWithoutPictures = 0.1;

double stepSeconds(const Step& step, bool leftHand) {
  return leftHand && step.picture ? kStepSecondsBeforeAPicture : kStepSecondsWithoutPictures;
}

// ---- What the session sees after a step.

struct UIModeSessionSeen {
  size_t step = 0;
  bool leftHand = true;
  int mode = 0;
  std::vector<int> packs;
  int tab = 0;
  bool tabArea = false;
  Rect locationButton;
  bool locationButtonShown = false;
  Rect zoomPanel;
  Rect zoomSlideFrame;
  Point zoomSlideCenter;
  double scaleBottom = 0;
  bool tabBarShown = false;
  bool marksOnScreen = false;  // the new-content marks of the discover and me tabs
  std::optional<double> trafficY;  // when shown
  bool shareButton = false;
  bool navigationToolbar = false;
  std::optional<Rect> quitPreview, titleBar, aroundBar;  // when shown on the main view
  _ZGMapPoint mapCenter{};
  int mapScale = 0;
  int tracking = 0;
  bool labelTaps = false;
  bool following = false;
  int mapMode = 0;
  bool searchOverlays = false;
  bool reversePoint = false;
  unsigned orientationMask = 0;  // of the root navigation controller
  bool presentsAScreen = false;
  ImageRef picture;
};

std::optional<Rect> shownOn(const View* candidate, const View& main) {
  if (!candidate || candidate->superview() != &main || candidate->isHidden()) return std::nullopt;
  return candidate->frame();
}

UIModeSessionSeen uiModeLook(BaseViewController& screen) {
  View& main = *screen.view();
  GVMapView& map = *screen.mapView();
  UIModeSessionSeen seen;
  seen.mode = screen.uiMode();
  for (const auto& pack : screen.modes().uiModeStack()) seen.packs.push_back(pack.uiMode);
  seen.tab = screen.getTablebarId();
  const View* area = main.viewWithTag(BaseViewController::kTabAreaTag);
  seen.tabArea = screen.hasViewInTableBar() && area && !area->isHidden();
  seen.locationButton = screen.locationButton()->frame();
  seen.locationButtonShown = !screen.locationButton()->isHidden();
  seen.zoomPanel = screen.zoomView()->frame();
  seen.zoomSlideFrame = screen.zoomSlideViewFrame();
  seen.zoomSlideCenter = screen.zoomSlideView()->center();
  seen.scaleBottom = map.scaleView()->frame().maxY();
  seen.tabBarShown = screen.tableBarView()->frame().y() < main.bounds().height();
  // Where the marks are, shown or not (that follows the badge chains).
  seen.marksOnScreen = true;
  for (int tag : {BaseViewController::kMarkDiscoverTag, BaseViewController::kMarkSelfTag}) {
    const View* mark = main.viewWithTag(tag);
    seen.marksOnScreen = seen.marksOnScreen && mark &&
                         mark->convertRectToView(mark->bounds(), &main).y() < main.bounds().height();
  }
  if (!screen.trafficButton()->isHidden()) seen.trafficY = screen.trafficButton()->frame().y();
  seen.shareButton = !screen.locationShareButton()->isHidden();
  seen.navigationToolbar = !screen.routeNavigationToolbar()->isHidden();
  seen.quitPreview = shownOn(screen.quitPreviewButton(), main);
  seen.titleBar = shownOn(screen.routeDetailTitleBar(), main);
  seen.aroundBar = shownOn(screen.searchAroundBar(), main);
  seen.mapCenter = map.centerCoordinate();
  seen.mapScale = map.scale();
  seen.tracking = map.userTrackingMode();
  seen.labelTaps = map.clickAnnotationEnabled();
  seen.following = map.followUserLocationEnabled();
  seen.mapMode = GLMapGetMapMode(map.engine());
  seen.searchOverlays = !screen.poiSearchOverlay()->hidden() && !screen.poiDotOverlay()->hidden();
  seen.reversePoint = !screen.reversePointOverlay()->hidden();
  seen.orientationMask = screen.frameController()->orientationMask();
  seen.presentsAScreen = screen.frameController()->presentedViewController() != nullptr;
  return seen;
}

// ---- The session: launches the application and plays the tour twice, one step at a time on the
// main run loop's clock.

class ModeTourDelegate : public RIZarAppDelegate {
 public:
  using RIZarAppDelegate::RIZarAppDelegate;
  bool applicationDidFinishLaunchingWithOptions(Application& application, const Value& options) override {
    const bool launched = RIZarAppDelegate::applicationDidFinishLaunchingWithOptions(application, options);
    shelltest::drawOnlySettledFrames(*baseViewController());
    after(kFirstStepSeconds, [this] { play(0, true); });
    return launched;
  }

  static double sessionSeconds() {
    double seconds = kFirstStepSeconds + kStepSecondsWithoutPictures + 0.5;
    for (const Step& step : kTour) seconds += stepSeconds(step, true) + stepSeconds(step, false);
    return seconds;
  }

  std::vector<UIModeSessionSeen> seen;

 private:
  void after(double seconds, std::function<void()> work) { RunLoop::main().performAfterDelay(this, seconds, std::move(work)); }

  void play(size_t index, bool leftHand) {
    if (index == kTour.size()) {
      if (!leftHand) return;
      // The same tour for the right hand, chosen in the settings.
      UserDefaults::standard().setBool(kSettingUseLeftHand, false);
      NotificationCenter::defaultCenter().post("GVMapUseLeftHandChangeNotification");
      after(kStepSecondsWithoutPictures, [this] { play(0, false); });
      return;
    }
    perform(kTour[index]);
    after(stepSeconds(kTour[index], leftHand), [this, index, leftHand] {
      UIModeSessionSeen now = uiModeLook(*baseViewController());
      now.step = index;
      now.leftHand = leftHand;
      if (leftHand && kTour[index].picture) now.picture = captureScreen();
      seen.push_back(std::move(now));
      play(index + 1, leftHand);
    });
  }

  void perform(const Step& step) {
    BaseViewController& screen = *baseViewController();
    auto& center = NotificationCenter::defaultCenter();
    switch (step.op) {
      case Op::Set: center.post("GVSetBaseViewModeNotification", step.argument); break;
      case Op::SetWithoutBackup: screen.modes().setUiMode(step.argument, false); break;
      case Op::Restore: center.post("GVShowRouteMapViewNotification"); break;
      case Op::ClearStack: screen.modes().clearUiModeStack(); break;
      case Op::MoveMap: {
        GVMapView& map = *screen.mapView();
        const Rect bounds = map.bounds();
        map.setCenterCoordinate(map.devToGeo({bounds.width() / 4, bounds.height() / 4}), map.scale(), false);
        break;
      }
      case Op::Tab:
        center.post("GVSwitchTablebarNotification", step.argument);
        // Only the tab buttons' own taps ask for a relayout.
        center.post(GVHandleBaseViewUIUpdateNotification);
        break;
    }
  }
};

// ---- What each mode shows, from the modes' entry and exit effects and the layout pass, for the
// sizes of the screen's own controls (measured, so that their look may change).

struct Hand {
  double locationX;
  double scaleBottom;  // the scale bar sits 8 above the reference line
  double sliderMidX, sliderTop, sliderBottom;
};

struct Row {
  int mode;
  double locationY;
  bool locationShown;
  Rect zoomPanel;
  Hand left, right;
  bool tabBar;
  std::optional<double> trafficY = std::nullopt;
  bool shareButton = false;
  bool navigationToolbar = false;
  bool quitPreview = false;
  bool titleBar = false;
  bool aroundBar = false;
  std::optional<int> tracking = std::nullopt;  // none: the mode leaves it alone
  bool labelTaps = false;
  bool following = true;
  int mapMode = 1;
  bool searchOverlays = false;
  bool reversePoint = true;
  unsigned orientationMask = 2;  // portrait, as the settings say
};

std::vector<Row> expectedRows(BaseViewController& screen) {
  const double W = screen.view()->bounds().width(), H = screen.view()->bounds().height();
  const double B = screen.locationButton()->frame().height(), Bw = screen.locationButton()->frame().width();
  const Size zoom = screen.zoomView()->frame().size;
  const double trafficH = screen.trafficButton()->frame().height();
  // In navigation the tool bar has risen until its bottom meets the screen's.
  const double toolbarTop = H - screen.routeNavigationToolbar()->frame().height();
  const Rect share = screen.locationShareButton()->frame();
  const double quitTop = H - screen.quitPreviewButton()->frame().height() - 8;
  // The location button's y above a bottom inset, with its 12-point margin.
  auto above = [&](double inset) { return H - inset - B - 12; };
  const double leftX = 4, leftMid = 4 + Bw / 2, rightX = W - Bw - 4, rightMid = W - 4 - Bw / 2;
  // The slider's top: the search bar's bottom, plus 12; in route preview the route segment
  // pager's, which this tour (no route selected) never makes: the top of the screen.
  const double top = screen.searchController().view()->frame().maxY() + 12;
  const double pagerTop = 0 + 12;
  auto zoomAt = [&](double x, double bottom) { return Rect(x, bottom - zoom.height, zoom.width, zoom.height); };
  // Left hand: the reference line moves up by the button (not in modes 3 and 4) and the slider
  // ends 16 above it. Right hand: the slider ends at the button's top.
  auto usual = [&](double y, double reference) {
    return std::pair<Hand, Hand>{{leftX, reference - B - 8, leftMid, top, reference - B - 16},
                                 {rightX, reference - 8, rightMid, top, y}};
  };

  std::vector<Row> rows;
  {  // 1: the map; tab bar shown, 48 above the bottom.
    const double y = above(48);
    auto [l, r] = usual(y, y + B);
    rows.push_back({.mode = 1, .locationY = y, .locationShown = true, .zoomPanel = zoomAt(W - 48, y + B), .left = l,
                    .right = r, .tabBar = true, .labelTaps = true, .searchOverlays = true});
  }
  {  // 2: the route title bar; its card not open: 48.
    const double y = above(48);
    auto [l, r] = usual(y, y + B);
    rows.push_back({.mode = 2, .locationY = y, .locationShown = true, .zoomPanel = zoomAt(W - 48, y + B), .left = l,
                    .right = r, .tabBar = false, .titleBar = true, .reversePoint = false});
  }
  {  // 3: location share; the reference is the share button; the slider starts 16 below the
     // share map (not on the screen yet: 0); the right hand's runs to the bottom.
    const double y = above(84);
    const double reference = share.y();
    rows.push_back({.mode = 3, .locationY = y, .locationShown = false, .zoomPanel = zoomAt(W - 48, share.maxY()),
                    .left = {leftX, reference - 8, leftMid, 16 + 12, reference - 16},
                    .right = {rightX, reference - 8, rightMid, 16 + 12, H}, .tabBar = false, .shareButton = true});
  }
  {  // 4: navigation; the traffic button at 110, the slider between it and the tool bar, on the
     // right whichever the hand.
    const double y = above(84);
    const double sliderTop = 110 + trafficH + 12;
    rows.push_back({.mode = 4, .locationY = y, .locationShown = false, .zoomPanel = zoomAt(W - 50, H - 70),
                    .left = {leftX, toolbarTop - 8, W - leftMid, sliderTop, toolbarTop},
                    .right = {rightX, toolbarTop - 8, rightMid, sliderTop, toolbarTop}, .tabBar = false,
                    .trafficY = 110, .navigationToolbar = true, .tracking = 2, .mapMode = 3,
                    .orientationMask = 26});
  }
  {  // 5: the point picker (entered from a route result, which hid the button); reference 94
     // above the bottom.
    const double y = above(84);
    const double reference = H - 84 - 10;
    rows.push_back({.mode = 5, .locationY = y, .locationShown = false, .zoomPanel = zoomAt(W - 48, y + B),
                    .left = {leftX, reference - B - 8, leftMid, top, reference - B - 16},
                    .right = {rightX, reference - 8, rightMid, top, y}, .tabBar = false, .tracking = 0,
                    .following = false, .reversePoint = false});
  }
  {  // 6: route preview; the button goes left in both hands, the slider ends at the quit-preview
     // button for the right hand; the zoom panel 58 higher.
    const double y = above(0);
    const double reference = y + B;
    rows.push_back({.mode = 6, .locationY = y, .locationShown = true, .zoomPanel = zoomAt(W - 48, y + B - 58),
                    .left = {leftX, reference - B - 8, leftMid, pagerTop, reference - B - 16},
                    .right = {leftX, reference - B - 8, leftMid, pagerTop, quitTop}, .tabBar = false,
                    .quitPreview = true});
  }
  {  // 7: the search-around bar, no results yet: nothing below the button, tab bar shown.
    const double y = above(0);
    auto [l, r] = usual(y, y + B);
    rows.push_back({.mode = 7, .locationY = y, .locationShown = true, .zoomPanel = zoomAt(W - 48, y + B), .left = l,
                    .right = r, .tabBar = true, .aroundBar = true, .labelTaps = true, .searchOverlays = true});
  }
  {  // 8: taxi; the traffic button at 60, the right hand's slider starting below it.
    const double y = above(48);
    auto [l, r] = usual(y, y + B);
    r.sliderTop = 60 + trafficH + 12;
    rows.push_back({.mode = 8, .locationY = y, .locationShown = true, .zoomPanel = zoomAt(W - 48, y + B), .left = l,
                    .right = r, .tabBar = false, .trafficY = 60});
  }
  return rows;
}

void expectMatches(const UIModeSessionSeen& seen, const Row& row, BaseViewController& screen) {
  const Hand& hand = seen.leftHand ? row.left : row.right;
  const std::string where = std::string(seen.leftHand ? "left" : "right") + " hand, step " +
                            std::to_string(seen.step) + ", mode " + std::to_string(row.mode);
  const Rect button = screen.locationButton()->frame();
  EXPECT_EQ(seen.locationButton, Rect(hand.locationX, row.locationY, button.width(), button.height())) << where;
  EXPECT_EQ(seen.locationButtonShown, row.locationShown) << where;
  EXPECT_EQ(seen.zoomPanel, row.zoomPanel) << where;
  const double slideWidth = seen.zoomSlideFrame.width();
  EXPECT_EQ(seen.zoomSlideFrame,
            Rect(hand.sliderMidX - slideWidth / 2, hand.sliderTop, slideWidth, hand.sliderBottom - hand.sliderTop))
      << where;
  EXPECT_EQ(seen.zoomSlideCenter, seen.zoomSlideFrame.center()) << where << ": the track sits on its open frame";
  EXPECT_EQ(seen.scaleBottom, hand.scaleBottom) << where;
  EXPECT_EQ(seen.tabBarShown, row.tabBar) << where;
  EXPECT_EQ(seen.marksOnScreen, row.tabBar) << where << ": the marks come and go with the tab bar";
  EXPECT_EQ(seen.trafficY, row.trafficY) << where;
  EXPECT_EQ(seen.shareButton, row.shareButton) << where;
  EXPECT_EQ(seen.navigationToolbar, row.navigationToolbar) << where;
  const double W = screen.view()->bounds().width(), H = screen.view()->bounds().height();
  const Rect quit = screen.quitPreviewButton()->frame();
  EXPECT_EQ(seen.quitPreview, row.quitPreview ? std::optional<Rect>(Rect(quit.x(), H - quit.height() - 8, quit.width(),
                                                                           quit.height()))
                                              : std::nullopt)
      << where;
  EXPECT_EQ(seen.titleBar, row.titleBar ? std::optional<Rect>(Rect(0, 0, W, 48)) : std::nullopt) << where;
  EXPECT_EQ(seen.aroundBar, row.aroundBar ? std::optional<Rect>(Rect(0, 0, W, 48)) : std::nullopt) << where;
  if (row.tracking) {
    EXPECT_EQ(seen.tracking, *row.tracking) << where;
  }
  EXPECT_EQ(seen.labelTaps, row.labelTaps) << where;
  EXPECT_EQ(seen.following, row.following) << where;
  EXPECT_EQ(seen.mapMode, row.mapMode) << where;
  EXPECT_EQ(seen.searchOverlays, row.searchOverlays) << where;
  EXPECT_EQ(seen.reversePoint, row.reversePoint) << where;
  EXPECT_EQ(seen.orientationMask, row.orientationMask) << where;
  EXPECT_FALSE(seen.presentsAScreen) << where << ": the empty screen that applies the mask came and went";
}

TEST(UIModeSession, EveryModeEnteredAndLeftOnTheRealMainScreen) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, [] {
    auto page = std::make_shared<ViewController>();
    page->view()->setBackgroundColor(Color::white(0.9));
    return page;
  });
  // As the launch plugs it: in taxi ordering the user's marker opens its full callout.
  plugTaxiScreens();
  // The taxi screen asks for the nearby taxis: a port that takes the request and never answers,
  // so no reply or failure alert lands in the pictures whatever else listens on this machine.
  const int quiet = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(quiet, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(quiet, 16), 0);
  ASSERT_EQ(getsockname(quiet, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Settings::shared().setOverrideForTesting(std::string(kPacketServiceServerSetting),
                                           Value("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  auto app = std::make_shared<ModeTourDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  application.setDelegate(app);

  HeadlessRunner::Settings settings;
  settings.durationSeconds = ModeTourDelegate::sessionSeconds();
  HeadlessRunner runner(settings);
  ASSERT_EQ(runner.run(), 0);

  BaseViewController& screen = *app->baseViewController();
  ASSERT_TRUE(screen.mapView());
  ASSERT_EQ(app->seen.size(), 2 * kTour.size()) << "the whole tour, for each hand";
  const std::vector<Row> rows = expectedRows(screen);
  for (const UIModeSessionSeen& seen : app->seen) {
    const Step& step = kTour[seen.step];
    const std::string where =
        std::string(seen.leftHand ? "left" : "right") + " hand, step " + std::to_string(seen.step);
    EXPECT_EQ(seen.mode, step.mode) << where;
    EXPECT_EQ(seen.packs, step.packs) << where;
    // Mode 1 lays the screen out for the map tab only; on another tab its screen covers the map.
    const bool onMapTab = seen.tab == TablebarIdMap;
    EXPECT_EQ(seen.tabArea, seen.mode == BaseViewUIModeMain && !onMapTab) << where;
    if (seen.mode != BaseViewUIModeMain || onMapTab) expectMatches(seen, rows[seen.mode - 1], screen);
    if (seen.picture) {
      EXPECT_TRUE(ui_golden::matches(*seen.picture, step.picture, kPictureTolerance, "app")) << where;
    }
  }

  // Navigation brings the map, moved away before, back to the user; the return to the route
  // result puts it back where it was.
  const UIModeSessionSeen& moved = app->seen[2];
  const UIModeSessionSeen& navigation = app->seen[3];
  const UIModeSessionSeen& backFromNavigation = app->seen[4];
  ASSERT_EQ(navigation.mode, BaseViewUIModeNavigation);
  EXPECT_NE(navigation.mapCenter, moved.mapCenter) << "navigation follows the user";
  EXPECT_EQ(backFromNavigation.mapCenter, moved.mapCenter);
  EXPECT_EQ(backFromNavigation.mapScale, moved.mapScale);

  BaseViewController::setTabScreenBuilder(TablebarIdDiscover, {});
  Settings::shared().setOverrideForTesting(std::string(kPacketServiceServerSetting), Value());
  close(quiet);
  application.setDelegate(nullptr);
  UserDefaults::resetStandardForTesting();
}

}  // namespace
