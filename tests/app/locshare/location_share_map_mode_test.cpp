// The main screen's side of a location share, on a main screen inside the root navigation
// controller and a hand-driven clock: which overlays make way for the share map and come back,
// the framing of the two positions, the connection messages, the invitation asked about and
// accepted, the own-position marker's sharing look, the meet card's microblog composer.
#include <gtest/gtest.h>

#include <optional>

#include "account/locshare/location_share_data_manager.hpp"
#include "account/locshare/screens/location_share_view_controller.hpp"
#include "app/locshare/location_share_plug.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "core/coordinate_transformer.hpp"
#include "markers/gv_text_annotation_overlay.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/messaging/sms_composer_view_controller.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/reverse_point_result_overlay.hpp"
#include "share/composer/kx_micro_blog_view_controller.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "taxi/screens/gv_taxi_overlay.hpp"
#include "tests/app/shell/main_screen_in_window.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_toast_view.hpp"

// A named namespace: the unity batch's next file must not see platform's names unqualified.
namespace locshare_map_mode_test {
using namespace platform;
namespace {

// The own fix the manager reads; none unless a case sets it.
std::optional<LocationShareFix>& ownFix() {
  // One slot for the whole process, handed out by reference: assigning to ownFix() changes what
  // the manager's environment reads next, with no need to install the environment again.
  static std::optional<LocationShareFix> fix;
  return fix;
}

// The share manager and the map mode are process-wide singletons, so SetUp and TearDown put their
// state back around each case. No screen is made in SetUp: each case calls makeScreen itself, and
// those that ask for the map first skip when there is no OpenGL ES 1 context.
class LocationShareMapModeTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UserDefaults::resetStandardForTesting();
    // Set before any case builds its window, so that every main screen here is laid out at the
    // same size.
    Screen::mainScreen().setBounds({0, 0, 320, 568});
    LocationShareDataManager::Environment environment;
    // This is the "my-device" that session() writes as the first member's imsi; the two must stay
    // equal for the other member to count as the friend.
    environment.uuid = [] { return std::string("my-device"); };
    // Calls ownFix() at each read instead of capturing a value, so a fix set later in a case is
    // still seen.
    environment.fix = [] { return ownFix(); };
    LocationShareDataManager::setDefaultEnvironment(std::move(environment));
    ownFix().reset();
    // The manager may still carry the session of an earlier case; each one begins with no session
    // and the share hidden.
    manager()->changeCurrSession(nullptr);
    manager()->setHidden(true);
  }
  // The main screen in the root navigation controller of a window; over the sample map when asked.
  void makeScreen(bool withMap) {
    // Without the map the screen is pointed at the sandbox's root, which is enough for the cases
    // about alerts, toasts and presented screens and needs no OpenGL context.
    app.open(std::make_shared<BaseViewController>(withMap ? std::string(VURN_SOURCE_DIR) + "/resources/map/"
                                                          : sandbox.root().string() + "/"));
    screen = app.screen;
    navigation = app.navigation;
    settle();
  }
  void TearDown() override {
    // Accepting an invitation queues delayed work on the mode, which outlives the screen. It is
    // cancelled first, so that it cannot fire during a later case.
    RunLoop::main().cancelPerforms(&mode());
    // The fixture's own references go before app.close(), so that they do not keep the screen
    // alive past it.
    screen.reset();
    navigation.reset();
    app.close();
    manager()->changeCurrSession(nullptr);
    UiTest::TearDown();
    UserDefaults::resetStandardForTesting();
  }

  static std::shared_ptr<LocationShareDataManager> manager() { return LocationShareDataManager::defaultManager(); }
  static LocationShareMapMode& mode() { return LocationShareMapMode::shared(); }

  // A session with a friend at (latitude, longitude); −1, −1 is a friend without the client.
  static LocationShareSession session(const std::string& name, double latitude, double longitude) {
    // Only the latitude is tested for −1, and it empties the friend's imsi. Note the axes: x
    // carries the longitude and y the latitude. The session id is "s-1" for every session made
    // here, so two of them differ only by the friend's name and position.
    Value friendMember = Value::dictionary({{"imsi", Value(latitude == -1 ? "" : "friend-device")},
                                            {"name", Value(name)}, {"x", Value(longitude)}, {"y", Value(latitude)}});
    return std::make_shared<Value>(Value::dictionary(
        {{"session_id", Value("s-1")},
         {"members", Value::array({Value::dictionary({{"imsi", Value("my-device")}}), friendMember})}}));
  }

  // Returns shared pointers, so an alert can still be read after a tap on its button has dismissed
  // it.
  static std::vector<std::shared_ptr<AlertView>> alerts() {
    std::vector<std::shared_ptr<AlertView>> shown;
    for (const auto& panel : PanelPresenter::openPanels()) {
      if (auto alert = std::dynamic_pointer_cast<AlertView>(panel)) shown.push_back(alert);
    }
    return shown;
  }
  // Looks at direct subviews only. A null view gives null, so toastIn(GVToastView::topView())
  // simply means "no toast" when there is no top view.
  static GVToastView* toastIn(View* view) {
    if (!view) return nullptr;
    for (const auto& subview : view->subviews()) {
      if (auto* toast = dynamic_cast<GVToastView*>(subview.get())) return toast;
    }
    return nullptr;
  }
  bool mapAvailable() {
    std::string reason;
    return GLContext::isAvailable(&reason);
  }

  testsupport::TemporarySandbox sandbox;
  shelltest::MainScreenInWindow app;
  std::shared_ptr<BaseViewController> screen;
  std::shared_ptr<KXFrameUINavigationController> navigation;
};

// Two overlays start shown and the route result starts hidden, so the return has both kinds to
// restore: a mode that showed everything again would fail on the route result, one that restored
// nothing would fail on the point.
TEST_F(LocationShareMapModeTest, OnlyTheOverlaysThatWereShownComeBackAndLabelCalloutsPauseMeanwhile) {
  if (!mapAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  makeScreen(true);
  ASSERT_NE(screen->mapView(), nullptr);
  manager()->changeCurrSession(session("韩梅梅", 31.8620, 117.2840));
  GVTaxiOverlay* taxi = screen->taxiOverlay();
  BuslineOverlay* busLine = screen->busLineOverlay();
  GVTextAnnotationOverlay* labels = screen->textAnnotationOverlay();
  ASSERT_TRUE(taxi && busLine && labels && screen->routeSearchOverlay());
  ReversePointResultOverlay* point = screen->reversePointOverlay();
  ASSERT_NE(point, nullptr);
  taxi->setHidden(false);
  point->setHidden(false);
  screen->routeSearchOverlay()->setHidden(true);

  mode().handleShowLocationShareMap(*screen, true);
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeLocationShare);
  EXPECT_TRUE(taxi->hidden()) << "the taxi makes way for the share";
  EXPECT_TRUE(point->hidden());
  EXPECT_TRUE(busLine->hidden());
  EXPECT_TRUE(labels->disableShowCallout());

  // Back on the plain map, whose own entry shows the search results and hides the taxi.
  mode().handleShowLocationShareMap(*screen, false);
  EXPECT_EQ(screen->uiMode(), BaseViewUIModeMain);
  EXPECT_FALSE(point->hidden()) << "shown before the share, shown after it";
  EXPECT_TRUE(screen->routeSearchOverlay()->hidden()) << "hidden before the share, hidden after it";
  EXPECT_FALSE(labels->disableShowCallout());
}

// With no own fix the friend is the single position to frame, so the outcome depends only on
// whether it lies inside the visible rectangle.
TEST_F(LocationShareMapModeTest, OneFriendPositionInViewLeavesTheMapWhereItIsOutOfViewCentresIt) {
  if (!mapAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  makeScreen(true);
  GVMapView* map = screen->mapView();
  ASSERT_NE(map, nullptr);
  const _ZGMapPoint start = map->centerCoordinate();
  const GVRect visible = map->visibleMapRect();
  // A friend a quarter of the view off the centre, inside the view; no own fix.
  const _ZGMapPoint inside{start.x + visible.size.width / 4, start.y};
  const _ZGLocationCoordinate2D insideCoordinate = CoordinateTransformer::clientPointToCoordinate(inside);
  manager()->changeCurrSession(session("韩梅梅", insideCoordinate.latitude, insideCoordinate.longitude));
  mode().handleChangeViewRectOfLocationShare(*screen);
  EXPECT_EQ(map->centerCoordinate().x, start.x);
  EXPECT_EQ(map->centerCoordinate().y, start.y);

  // The edge is half a width from the centre, so this point lies two and a half widths beyond it.
  const _ZGMapPoint outside{start.x + 3 * visible.size.width, start.y};
  const _ZGLocationCoordinate2D outsideCoordinate = CoordinateTransformer::clientPointToCoordinate(outside);
  manager()->changeCurrSession(session("韩梅梅", outsideCoordinate.latitude, outsideCoordinate.longitude));
  mode().handleChangeViewRectOfLocationShare(*screen);
  // The expected centre is worked out from the coordinate the session carries, not from the point
  // above, because the trip through degrees and back may round and the comparison is exact.
  const _ZGMapPoint expected = CoordinateTransformer::coordinateToClientPoint(outsideCoordinate);
  EXPECT_EQ(map->centerCoordinate().x, expected.x);
  EXPECT_EQ(map->centerCoordinate().y, expected.y);
}

// The current session's friend and the friend of the session passed in have different names; the
// message must use the one passed in, since by then the manager may hold another session.
TEST_F(LocationShareMapModeTest, TheDisconnectionAlertNamesTheFriendOfTheSessionThatChanged) {
  makeScreen(false);
  manager()->changeCurrSession(session("韩梅梅", 31.86, 117.28));
  const LocationShareSession other = session("李雷", 31.87, 117.29);
  mode().handleLocationShareStatusChange(*screen, 0, -1, other);
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->message(), "你与\"李雷\"已断开共享");
  EXPECT_EQ(shown[0]->tag(), LocationShareMapMode::kDisconnectedAlertTag);
  EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "我知道了");
}

// The covering controller is a plain one, not the session list, so the acceptance would go unseen
// without a toast.
TEST_F(LocationShareMapModeTest, AcceptingWhileAnotherScreenCoversTheMapSaysSo) {
  makeScreen(false);
  auto other = std::make_shared<ViewController>();
  navigation->presentViewController(other, false);
  settle();
  mode().checkLocationShareViewController(*screen, "s-9");
  GVToastView* toast = toastIn(GVToastView::topView());
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->textLabel().text(), "正在接受邀请中，请稍后进入\"实时位置共享\"查看");
  EXPECT_EQ(navigation->presentedViewController(), other.get()) << "the covering screen stays";
}

TEST_F(LocationShareMapModeTest, TheSessionListShowsTheAcceptanceItself) {
  // Recording the current version as the last used one makes this an ordinary launch. The check
  // below guards that premise, because a first launch shows the toast even over the list.
  UserDefaults::standard().setObject(kSoftwareVersionOfLastUse, Value(SoftwareVersionManager::currentVersion()));
  ASSERT_FALSE(SoftwareVersionManager::defaultManager()->isCurrentVersionFirstLaunching());
  makeScreen(false);
  mode().handleOpenLocationShareViewController(*screen, false);
  settle();
  // The list is presented inside a navigation controller of its own, so both layers are cast: the
  // presented controller, then its top one.
  auto* list = dynamic_cast<NavigationController*>(navigation->presentedViewController());
  ASSERT_TRUE(list && dynamic_cast<LocationShareViewController*>(list->topViewController()));
  mode().checkLocationShareViewController(*screen, "s-10");
  EXPECT_EQ(toastIn(GVToastView::topView()), nullptr);
}

// SetUp has reset the user defaults, so no last used version is recorded. The steps are otherwise
// those of the previous case, which leaves the first launch as the one reason for the toast.
TEST_F(LocationShareMapModeTest, OnTheFirstLaunchTheNoticeShowsOverTheSessionListToo) {
  ASSERT_TRUE(SoftwareVersionManager::defaultManager()->isCurrentVersionFirstLaunching());
  makeScreen(false);
  mode().handleOpenLocationShareViewController(*screen, false);
  settle();
  mode().checkLocationShareViewController(*screen, "s-11");
  EXPECT_NE(toastIn(GVToastView::topView()), nullptr);
}

TEST_F(LocationShareMapModeTest, TheInvitationAlertAcceptsTheInvitationItAskedAbout) {
  makeScreen(false);
  int waiting = 0;
  auto token = NotificationCenter::defaultCenter().addObserver(GVLocationShareShowWaitingDlg,
                                                               [&](const Notification&) { ++waiting; });
  BaseViewController::LocationShareHooks hooks;
  // The id is read from the mode when the hook runs, not when the alert appears, so it is that of
  // the invitation processed last.
  hooks.acceptInvitation = [](BaseViewController& main) { mode().checkLocationShareViewController(main, mode().acceptString()); };
  BaseViewController::setLocationShareHooks(hooks);
  // A count other than zero, so that cancelling can be seen to leave it and accepting to clear it.
  Application::sharedApplication().setApplicationIconBadgeNumber(3);

  struct Case {
    const char* name;
    const char* shown;
  };
  // A name and a bare phone number must both be quoted in the same wording.
  for (const Case& c : {Case{"李雷", "\"李雷\"想和你共享位置，是否现在接受邀请？"},
                        Case{"13900139000", "\"13900139000\"想和你共享位置，是否现在接受邀请？"}}) {
    EXPECT_TRUE(mode().processShortUrl(*screen, "s-42", c.name));
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->message(), c.shown);
    EXPECT_EQ(shown[0]->tag(), BaseViewController::kLocationShareInvitationAlertTag);
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(1), "确定");
    shown[0]->buttonAtIndex(0)->sendActionsForControlEvents(ControlEventTouchUpInside);
    // Lets the dismissed alert leave the open panels; otherwise the next round would count two.
    wait(0.5);
  }
  // Acceptance is announced after a delay, so a zero read straight after the cancel would prove
  // little.
  wait(1);
  EXPECT_EQ(waiting, 0) << "cancelled: nothing accepted";
  EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 3);

  // An id different from the cancelled "s-42", so a stale one would show.
  mode().processShortUrl(*screen, "s-43", "李雷");
  alerts().at(0)->buttonAtIndex(1)->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(mode().acceptString(), "s-43");
  EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 0);
  // The id and the badge change at the tap, but the waiting notification comes only once the delay
  // has passed; a tenth of a second is added to be beyond it.
  wait(LocationShareMapMode::kAcceptDelaySeconds + 0.1);
  EXPECT_EQ(waiting, 1);
  BaseViewController::setLocationShareHooks({});
}

// Leading space and a sign are accepted, but the number must reach the end of the text: "139 0013"
// stops at the space after 139, and "-" has no digits at all. 13900139000 is above 2147483647, so
// the reading must not be limited to 32 bits.
TEST_F(LocationShareMapModeTest, PureIntegersAreWholeTextsOfOneNumber) {
  struct Case {
    const char* text;
    bool pure;
  };
  for (const Case& c : {Case{"13900139000", true}, Case{" -12", true}, Case{"+86", true}, Case{"139 0013", false},
                        Case{"12a", false}, Case{"", false}, Case{"-", false}, Case{"李雷", false}}) {
    EXPECT_EQ(LocationShareMapMode::isPureInt(c.text), c.pure) << c.text;
  }
}

TEST_F(LocationShareMapModeTest, TheOwnMarkerHasTheSharingLookExactlyWhileAShareIsOnTheMap) {
  if (!mapAvailable()) GTEST_SKIP() << "no OpenGL ES 1 context";
  makeScreen(true);
  LocationOverlay* own = screen->locationOverlay();
  ASSERT_NE(own, nullptr);
  // The ordinary type is remembered rather than written as a number, so the last check asks for
  // exactly what was there before the share.
  const int plain = own->type();
  manager()->setHidden(false);
  mode().handleUpdateMapViewLocationIcon(*screen);
  EXPECT_EQ(own->type(), 12);
  manager()->setHidden(true);
  mode().handleUpdateMapViewLocationIcon(*screen);
  EXPECT_EQ(own->type(), plain);
}

// The second member passed is null, and the composer must still open with its image view at the
// fixed frame and the text filled in.
TEST_F(LocationShareMapModeTest, TheMeetCardsPostOpensTheMicroBlogComposerOverTheMap) {
  makeScreen(false);
  mode().handleMeetCardForShareMicroBlog(*screen, {"相遇了", nullptr});
  settle();
  auto* presented = dynamic_cast<NavigationController*>(navigation->presentedViewController());
  ASSERT_NE(presented, nullptr);
  EXPECT_TRUE(presented->isNavigationBarHidden());
  auto* composer = dynamic_cast<KXMicroBlogViewController*>(presented->topViewController());
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->modalTransitionStyle(), ModalTransitionStyle::CoverVertical);
  EXPECT_EQ(composer->imageView()->frame(), LocationShareMapMode::kMicroBlogPictureFrame);
  EXPECT_EQ(composer->textField()->text(), "相遇了");
}

TEST_F(LocationShareMapModeTest, TheFriendsNumbersGoToTheSMSComposerAndWithoutOneItOpensEmpty) {
  makeScreen(false);
  struct Case {
    Value numbers;
    std::vector<std::string> recipients;
  };
  // The empty array is the case of a friend without a number: the composer must still open, with
  // no recipients.
  for (const Case& c : {Case{Value::array({Value("13900139000")}), {"13900139000"}}, Case{Value::array(), {}}}) {
    mode().handleSendSMSForLocationShareMap(*screen, c.numbers);
    settle();
    auto* composer = dynamic_cast<SMSComposerViewController*>(navigation->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->recipients(), c.recipients);
    EXPECT_EQ(composer->body(), "");
    // Without this the second round could find the first round's composer still presented and
    // check that one.
    navigation->dismissViewControllerAnimated(false);
    settle();
  }
}

}  // namespace
}  // namespace locshare_map_mode_test
