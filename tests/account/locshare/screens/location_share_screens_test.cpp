// The location-share screens without the application: the list's rows by status, the checks of
// a chosen contact before an invitation, the invitation SMS after its waiting toast, a cancelled
// invitation SMS withdrawn from the server, a tapped row unfolded in the middle of the list,
// the banner's wheels (their slide on the hand-driven clock), the friend record's update text and
// address lookup, the callout's buttons, and the meet card.
#include <gtest/gtest.h>

#include "account/locshare/screens/location_share_map_view_controller.hpp"
#include "account/locshare/screens/location_share_meet_card_vc.hpp"
#include "account/locshare/screens/location_share_overlay.hpp"
#include "account/locshare/screens/location_share_view_controller.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/photo_album.hpp"
#include "platform/messaging/phone_dialer.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/window.hpp"
#include "tests/account/locshare/location_share_fixtures.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;
using locsharetest::Device;

namespace {

class LocationShareScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { UserDefaults::resetStandardForTesting(); }
  void TearDown() override { RunLoop::main().runUntilIdle(); }
  std::shared_ptr<LocationShareViewController> list() {
    auto screen = std::make_shared<LocationShareViewController>(device.manager);
    navigation = std::make_shared<NavigationController>(screen);
    screen->view();
    return screen;
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::TemporaryFolder folder;
  LocationShareService service;
  Device device{service, "own-device", folder.path() / "sessions.dat", LocationShareFix{31.861, 117.283, 20}};
  std::shared_ptr<NavigationController> navigation;
};

TEST_F(LocationShareScreensTest, RowsSayTheStatusAndOfferItsButtons) {
  struct Case {
    int status;
    const char* text;
    const char* first;
    const char* second;
  } cases[] = {
      {-3, "等待\"李雷\"接受邀请", "重新邀请", "断开共享"},
      {0, "正在和\"李雷\"共享位置", "重新邀请", "断开共享"},
      {1, "正在和\"李雷\"共享位置", "重新邀请", "断开共享"},
      {-2, "已经和\"李雷\"断开共享", "再次邀请", "删除共享"},
      {-1, "已经和\"李雷\"断开共享", "再次邀请", "删除共享"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocationShareViewController::rowText(c.status, "李雷"), c.text);
    EXPECT_EQ(LocationShareViewController::rowButtonTitles(c.status), std::make_pair(std::string(c.first), std::string(c.second)));
  }
}

TEST_F(LocationShareScreensTest, AChosenContactIsCheckedBeforeAnyInvitation) {
  struct Case {
    const char* what;
    AddressBookPerson person;
    bool located;
    const char* alert;  // "" when a request goes out
  } cases[] = {
      {"no own position", {"李雷", {"13800138000"}}, false, "暂时无法确定您的位置，请稍后重试"},
      {"no number", {"李雷", {}}, true, "没有获取到联系人的手机号码"},
      {"a fixed line", {"王老师", {"0551-62880001"}}, true, "该联系人的手机号码有误，无法发送邀请"},
      {"ten digits", {"王老师", {"138-0013-800"}}, true, "该联系人的手机号码有误，无法发送邀请"},
      {"no name", {"", {"13800138000"}}, true, "该联系人的名称为空，无法发送邀请"},
      {"a number with +86 and blanks", {"李雷", {"(+86) 138 0013 8000"}}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.fix = c.located ? std::optional<LocationShareFix>(LocationShareFix{31.861, 117.283, 20}) : std::nullopt;
    auto screen = list();
    device.transport->sent.clear();
    screen->contactChosen(c.person);
    if (*c.alert) {
      ASSERT_TRUE(screen->lastAlert());
      EXPECT_EQ(screen->lastAlert()->message(), c.alert);
      EXPECT_TRUE(device.transport->sent.empty());
    } else {
      ASSERT_EQ(device.transport->sent.size(), 1u);
      EXPECT_NE(device.transport->sent[0].second.find("&b_pho=13800138000"), std::string::npos);
    }
  }
  // Two numbers: a sheet titled with the name, "返回" first.
  auto screen = list();
  screen->contactChosen({"李雷", {"13800138000", "13900139000"}});
  ASSERT_TRUE(screen->numberSheet());
  EXPECT_EQ(screen->numberSheet()->title(), "李雷");
  EXPECT_EQ(screen->numberSheet()->buttonTitleAtIndex(0), "返回");
  EXPECT_EQ(screen->numberSheet()->buttonTitleAtIndex(2), "13900139000");
}

// The position upload answers every few seconds: an answer that changes no row leaves the rows (and
// a tap under way on one) alone; one that changes a row reloads it.
TEST_F(LocationShareScreensTest, AnUploadThatChangesNoRowLeavesATapUnderWayAlone) {
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();
  ASSERT_EQ(device.manager->arrSessions().size(), 1u);
  auto screen = list();
  auto window = std::make_shared<Window>();
  window->setRootViewController(navigation);
  window->makeKeyAndVisible();
  RunLoop::main().runUntilIdle();
  TableView& table = *screen->tableView();
  const Rect row = table.rectForRowAtIndexPath(IndexPath{0, 0});
  const Point at = table.convertPointToView(Point(row.midX(), row.midY()), window.get());
  auto answered = [](int64_t code) {
    NotificationCenter::defaultCenter().post(GVLocationShareSourceChanged, Value::array({code, int64_t{LocationShareCommandUpload}}));
  };

  window->sendTouches({{1, TouchPhase::Began, at}});
  answered(0);
  window->sendTouches({{1, TouchPhase::Ended, at}});
  EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, IndexPath{0, 0}),
            LocationShareViewController::kUnfoldedRowHeight)
      << "the tap unfolded the waiting row";
  {
    // The unfolded row's two buttons on the screen button's picture.
    auto unfolded = screen->tableViewCellForRowAtIndexPath(table, IndexPath{0, 0});
    std::vector<std::string> titles;
    for (const auto& view : unfolded->contentView().subviews()) {
      auto* button = dynamic_cast<Button*>(view.get());
      if (!button) continue;
      titles.push_back(button->currentTitle());
      EXPECT_TRUE(button->currentBackgroundImage()) << button->currentTitle();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"重新邀请", "断开共享"}));
  }

  device.manager->arrSessions()[0]->set("status", 0);
  answered(0);
  auto cell = table.cellForRowAtIndexPath(IndexPath{0, 0});
  ASSERT_TRUE(cell);
  bool sharingRow = false;
  for (const auto& view : cell->contentView().subviews()) {
    if (auto* label = dynamic_cast<Label*>(view.get())) sharingRow = sharingRow || label->text() == "正在和\"李雷\"共享位置";
  }
  EXPECT_TRUE(sharingRow) << "the changed row was reloaded";
  window->setRootViewController(nullptr);
}

TEST_F(LocationShareScreensTest, ACancelledInvitationSMSWithdrawsTheInvitation) {
  auto screen = list();
  std::vector<std::string> waiting;
  auto token = NotificationCenter::defaultCenter().addObserver(GVLocationShareShowWaitingDlg, [&](const Notification& n) {
    if (const auto* text = std::any_cast<Value>(&n.object)) waiting.push_back(text->asString());
  });
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();  // the list hears GVLocationShareSendSMS
  ASSERT_EQ(device.manager->arrSessions().size(), 1u);
  ASSERT_EQ(screen->sessionOfSms(), device.manager->arrSessions()[0]);
  auto composer = std::make_shared<SMSComposerViewController>(SMSOutbox(folder.path() / "outbox"));
  screen->messageComposeViewControllerDidFinishWithResult(*composer, MessageComposeResultCancelled);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !waiting.empty(); }, 5.0));
  EXPECT_EQ(waiting[0], "取消邀请中...");
  EXPECT_EQ((*device.manager->arrSessions()[0])["status"].asInt(), -2);
  ASSERT_FALSE(device.transport->sent.empty());
  EXPECT_EQ(device.transport->sent.back().first, LocationShareCommandCancelInvite);
  device.transport->deliver();
  EXPECT_EQ((*device.manager->arrSessions()[0])["status"].asInt(), -2);
}

TEST_F(LocationShareScreensTest, TheBannerRollsItsWheelsAndBlanksThem) {
  auto banner = std::make_shared<LocationShareMapViewController>(device.manager);
  banner->view();
  banner->updateDistance(19);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return banner->distanceText() == "19"; }, 10.0));
  banner->updateDistance(21);
  EXPECT_EQ(banner->nOldDistance(), 21);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return banner->distanceText() == "21"; }, 10.0));
  banner->updateDistance(-1);
  EXPECT_EQ(banner->distanceText(), "");
  EXPECT_EQ(banner->nOldDistance(), -1);
  banner->setWapUI(true);
  EXPECT_FALSE(banner->wapNotice()->isHidden());
  EXPECT_NE(banner->wapNotice()->text().find("未安装Corvath地图客户端"), std::string::npos);
}

TEST(GVFriendLocationShareTest, TheUpdateTextSaysHowLongAgo) {
  const double now = 1'700'000'000;
  EXPECT_EQ(GVFriendLocationShare::getAddrInfo(now - 60, now, std::string("合肥")), "刚刚在合肥");
  EXPECT_EQ(GVFriendLocationShare::getAddrInfo(now - 61, now, std::string("合肥")), "1分钟前在合肥");
  EXPECT_EQ(GVFriendLocationShare::getAddrInfo(now - 3600, now, std::nullopt), "1小时前...");
  EXPECT_EQ(GVFriendLocationShare::getAddrInfo(0, now, std::string("合肥")), "合肥");
}

// The wheels on the hand-driven clock: each step slides the digit up and out while the next one
// comes in under it, one digit's height in half a second; 19 m to 21 m turns the units 9, 0, 1
// and the tens 1, 2.
class LocationShareBannerClockTest : public LocationShareScreensTest {
 protected:
  void SetUp() override {
    LocationShareScreensTest::SetUp();
    Clock::setCurrent(clock);
  }
  void TearDown() override {
    LocationShareScreensTest::TearDown();
    Clock::setCurrent(nullptr);
  }
  void wait(double seconds) {
    RunLoop::main().runFor(seconds);
    RunLoop::main().runUntilIdle();
  }
  static double topOnScreen(const View& view) {
    return view.layer().presentation().position.y - LocationShareMapViewController::kDigitHeight / 2;
  }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(LocationShareBannerClockTest, EachStepSlidesTheNextDigitInFromBelow) {
  auto banner = std::make_shared<LocationShareMapViewController>(device.manager);
  banner->view();
  banner->updateDistance(19);
  wait(2);
  ASSERT_EQ(banner->distanceText(), "19");
  ASSERT_FALSE(banner->isRolling(0));
  banner->updateDistance(21);
  const double h = LocationShareMapViewController::kDigitHeight;
  struct Sample {
    double at;  // seconds into the roll
    int wheel;
    const char* shown;
    const char* coming;  // "" when the wheel is at rest
    double top;          // the shown digit's top in the wheel's window
  } samples[] = {
      {0.25, 0, "9", "0", -h / 2}, {0.25, 1, "1", "2", -h / 2},  // both wheels half way
      {0.5, 0, "0", "1", 0},       {0.5, 1, "2", "", 0},         // units: the second step starts
      {0.75, 0, "0", "1", -h / 2}, {0.75, 1, "2", "", 0},
      {1.0, 0, "1", "", 0},        {1.0, 1, "2", "", 0},         // at rest: 21
  };
  double elapsed = 0;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(testing::Message() << "at " << sample.at << " s, wheel " << sample.wheel);
    wait(sample.at - elapsed);
    elapsed = sample.at;
    View& shown = *banner->imgNum(sample.wheel);
    View& coming = *banner->imgNumBelow(sample.wheel);
    EXPECT_EQ(std::to_string(banner->shownDigit(sample.wheel)), sample.shown);
    EXPECT_TRUE(banner->imgNum(sample.wheel)->image()) << "each digit on its picture";
    EXPECT_EQ(banner->isRolling(sample.wheel), *sample.coming != 0);
    if (*sample.coming) {
      EXPECT_EQ(std::to_string(banner->comingDigit(sample.wheel)), sample.coming);
      EXPECT_TRUE(banner->imgNumBelow(sample.wheel)->image());
    }
    EXPECT_NEAR(topOnScreen(shown), sample.top, 0.01);
    EXPECT_NEAR(topOnScreen(coming), sample.top + h, 0.01);  // always right under it
  }
  EXPECT_EQ(banner->distanceText(), "21");
  // The window shows one digit: what slides out or in beyond it is cut.
  EXPECT_TRUE(banner->imgNum(0)->superview()->clipsToBounds());
  EXPECT_EQ(banner->imgNum(0)->superview()->bounds().height(), h);

  // A new distance half way through a roll first settles the wheels where they were going.
  banner->updateDistance(25);
  wait(0.25);
  banner->updateDistance(25);
  EXPECT_EQ(banner->shownDigit(0), 5);
  EXPECT_NEAR(topOnScreen(*banner->imgNum(0)), 0, 0.01);
  EXPECT_FALSE(banner->isRolling(0));
  // Blank, then from 0 again.
  banner->updateDistance(-1);
  EXPECT_EQ(banner->distanceText(), "");
  banner->updateDistance(3);
  EXPECT_EQ(banner->distanceText(), "0");
  wait(2);
  EXPECT_EQ(banner->distanceText(), "3");
}

// The invitation SMS on the hand-driven clock: half a second after the session asked for it the
// waiting toast shows, and the composer comes up 0.2 s later in its place.
using LocationShareInvitationClockTest = LocationShareBannerClockTest;

TEST_F(LocationShareInvitationClockTest, TheComposerComesUpJustAfterTheWaitingToast) {
  auto screen = list();
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();  // the list hears GVLocationShareSendSMS
  ASSERT_TRUE(screen->sessionOfSms());
  const struct {
    double at;  // seconds after the request
    bool toast;
    bool composer;
  } steps[] = {{0.45, false, false}, {0.55, true, false}, {0.75, false, true}};
  double now = 0;
  for (const auto& step : steps) {
    wait(step.at - now);
    now = step.at;
    EXPECT_EQ(screen->toastView() != nullptr, step.toast) << step.at;
    EXPECT_EQ(screen->composer() != nullptr, step.composer) << step.at;
  }
  EXPECT_TRUE(device.manager->bNOFirstSendSms());
}

// A re-invitation of a session that ended (any status but -3 and -2) whose SMS the user cancels
// withdraws the invitation too, and the waiting toast goes with the server's answer.
TEST_F(LocationShareInvitationClockTest, ACancelledReinvitationOfAnEndedSessionIsWithdrawn) {
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();
  ASSERT_EQ(device.manager->arrSessions().size(), 1u);
  const LocationShareSession session = device.manager->arrSessions()[0];
  ASSERT_FALSE((*session)["url"].asString().empty());
  session->set("status", -1);
  auto screen = list();
  device.transport->sent.clear();
  screen->clickInvite(0);
  wait(0.25);
  ASSERT_TRUE(screen->composer());
  screen->messageComposeViewControllerDidFinishWithResult(*screen->composer(), MessageComposeResultCancelled);
  wait(0.25);
  EXPECT_EQ((*session)["status"].asInt(), -2);
  ASSERT_EQ(device.transport->sent.size(), 1u);
  EXPECT_EQ(device.transport->sent[0].first, LocationShareCommandCancelInvite);
  ASSERT_TRUE(screen->toastView()) << "取消邀请中...";
  device.transport->deliver();
  EXPECT_FALSE(screen->toastView());
}

// A tapped row that is not sharing unfolds, and once the list has reloaded it stands in the middle
// of the table (the table scrolls to the top on a status-bar tap, so it takes part in scrolling).
TEST_F(LocationShareInvitationClockTest, ATappedRowUnfoldsInTheMiddleOfTheList) {
  for (int i = 0; i < 14; ++i) {
    device.manager->createShare("李雷", "138001380" + std::to_string(10 + i));
    device.transport->deliver();
  }
  ASSERT_EQ(device.manager->arrSessions().size(), 14u);
  auto screen = list();
  screen->selectRow(6);
  wait(0.05);
  TableView& table = *screen->tableView();
  ASSERT_EQ(screen->nFocusIndex(), 6);
  const Rect row = table.rectForRowAtIndexPath(IndexPath{0, 6});
  EXPECT_DOUBLE_EQ(table.contentOffset().y, row.midY() - table.bounds().height() / 2);
}

// A sharing row enters the share map, which is the main screen's: the list goes, and so does a
// page pushed over the main screen (an invitation may open the list over any page).
TEST_F(LocationShareInvitationClockTest, ASharingRowEntersTheMapOverWhateverWasPushed) {
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();
  device.manager->arrSessions()[0]->set("status", 0);
  auto mainScreen = std::make_shared<ViewController>();
  auto root = std::make_shared<NavigationController>(mainScreen);
  root->pushViewController(std::make_shared<ViewController>(), false);
  auto window = std::make_shared<Window>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto screen = list();
  mainScreen->presentViewController(navigation, false);
  std::vector<bool> shown;
  auto token = NotificationCenter::defaultCenter().addObserver(GVLocationShareShowMapNotification, [&](const Notification& n) {
    if (const auto* show = std::any_cast<Value>(&n.object)) shown.push_back(show->asBool());
  });
  screen->selectRow(0);
  wait(1);
  EXPECT_EQ(shown, std::vector<bool>{true});
  EXPECT_EQ(root->viewControllers().size(), 1u);
  EXPECT_FALSE(mainScreen->presentedViewController());
  window->setRootViewController(nullptr);
}

TEST_F(LocationShareScreensTest, TheFriendsCalloutOffersSMSAndACallOnlyWithANumber) {
  PhoneDialer::setRecordOnly(true);
  PhoneDialer::clearRecentCallsForTesting();
  std::vector<Value> smsRequests;
  auto token = NotificationCenter::defaultCenter().addObserver(GVLocationShareMapSendSMSNotification, [&](const Notification& n) {
    if (const auto* numbers = std::any_cast<Value>(&n.object)) smsRequests.push_back(*numbers);
  });
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();
  ASSERT_EQ(device.manager->arrSessions().size(), 1u);
  const LocationShareSession session = device.manager->arrSessions()[0];
  struct Case {
    const char* what;
    const char* phone;  // nullptr: the session is not current
    int left, right;
    const char* dialled;   // "" when nothing is dialled
    const char* texted;    // "" when no SMS is asked for
  } cases[] = {
      {"a known number", "138-0013-8000", LocationShareOverlay::kCallButton, LocationShareOverlay::kSMSButton, "13800138000",
       "138-0013-8000"},
      {"no number", "", LocationShareOverlay::kCallButtonInert, LocationShareOverlay::kSMSButtonInert, "", ""},
      {"no session", nullptr, LocationShareOverlay::kCallButtonInert, LocationShareOverlay::kSMSButton, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device.manager->changeCurrSession(c.phone ? session : nullptr);
    if (c.phone) device.manager->getFriend(session)->set("pho", c.phone);
    auto overlay = std::make_shared<LocationShareOverlay>(device.manager);
    auto view = overlay->viewForAnnotation(nullptr, nullptr);
    EXPECT_EQ(overlay->leftBubbleType(), c.left);
    EXPECT_EQ(overlay->rightBubbleType(), c.right);
    EXPECT_EQ(view->leftCalloutAccessoryView(), overlay->leftBubble());
    EXPECT_EQ(view->rightCalloutAccessoryView(), overlay->rightBubble());
    PhoneDialer::clearRecentCallsForTesting();
    smsRequests.clear();
    overlay->leftBubble()->sendActionsForControlEvents(ControlEventTouchUpInside);
    overlay->rightBubble()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(PhoneDialer::recentCalls(), *c.dialled ? std::vector<std::string>{c.dialled} : std::vector<std::string>{});
    if (*c.texted) {
      ASSERT_EQ(smsRequests.size(), 1u);
      EXPECT_EQ(smsRequests[0], Value::array({c.texted}));
    } else {
      EXPECT_TRUE(smsRequests.empty());
    }
  }
  PhoneDialer::setRecordOnly(false);
}

TEST_F(LocationShareScreensTest, TheFriendsAddressIsLookedUpOnceAPlaceAndSaysWhenItFails) {
  // The location service is a closed port: a lookup fails.
  Settings::shared().setOverrideForTesting(kLocationServiceServerSetting, Value("http://127.0.0.1:9/"));
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();
  const LocationShareSession session = device.manager->arrSessions()[0];
  device.manager->changeCurrSession(session);
  Value& friendMember = *device.manager->getFriend(session);
  const double now = Clock::current()->wallTime();
  friendMember.set("update_time", now - 90);
  auto record = std::make_shared<GVFriendLocationShare>(device.manager);
  record->setLocation(31.87, 117.29);
  record->calloutWillAppear();
  EXPECT_EQ(record->name(), "李雷");
  EXPECT_EQ(record->addr(), "1分钟前...");
  ASSERT_TRUE(record->reverseGeoCoder());
  EXPECT_TRUE(record->reverseGeoCoder()->isQuerying());
  const auto first = record->reverseGeoCoder();
  record->calloutWillAppear();  // still querying: no second lookup
  EXPECT_EQ(record->reverseGeoCoder(), first);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !first->isQuerying(); }, 10.0));
  EXPECT_EQ(record->addr(), GVFriendLocationShare::kFailedAddress);
  EXPECT_FALSE(record->poiName());

  // A place found: "<when>在<place>", kept while the friend stays at that point.
  auto place = std::make_shared<JsonPOIInfo>();
  place->updateWithContent(Value::dictionary({{"name", "寿春附近"}, {"xpinfo", Value::dictionary({{"k", 1}})}}));
  record->reverseGeocoderDidFindPOI(*first, place);
  EXPECT_EQ(record->addr(), "1分钟前在寿春附近");
  EXPECT_EQ(record->content()["xpinfo"]["k"].asInt(), 1);
  friendMember.set("update_time", now);
  record->calloutWillAppear();
  EXPECT_EQ(record->reverseGeoCoder(), first) << "the same point is not looked up again";
  EXPECT_EQ(record->addr(), "刚刚在寿春附近");
  // Moved: the old place is forgotten and the new point looked up.
  record->setLocation(31.88, 117.29);
  record->calloutWillAppear();
  EXPECT_EQ(record->addr(), "刚刚...");
  EXPECT_NE(record->reverseGeoCoder(), first);
  EXPECT_TRUE(record->content()["xpinfo"].isNull());
  Settings::shared().clearOverridesForTesting();
}

TEST_F(LocationShareScreensTest, TheMeetCardTellsTheMeetingAndMarksItsSession) {
  Settings::shared().setOverrideForTesting(kPhotoAlbumFolderSetting, Value((folder.path() / "album").string()));
  device.manager->createShare("李雷", "13800138000");
  device.transport->deliver();
  const LocationShareSession session = device.manager->arrSessions()[0];
  const Value reply = Value::dictionary(
      {{"info", Value::dictionary({{"error", 0}})},
       {"detail", Value::dictionary({{"rank", 12}, {"meet_time", 1'700'000'000}, {"session_id", (*session)["session_id"]},
                                     {"meet_x", 117.28349}, {"meet_y", 31.86123}, {"meet_distance", 648.9}})}});
  auto card = std::make_shared<LocationShareMeetCardVC>(device.manager);
  card->view()->setFrame(Rect(0, 0, 320, 568));
  card->setData(reply);
  struct Text {
    Label* label;
    const char* text;
  } texts[] = {
      {card->lable2meAndFriend(), "我和李雷"},
      {card->lable3location(), "相遇在北纬31.86˚东经117.28˚"},
      {card->lable4beforeTime(), "曾经相距648米"},
  };
  for (const Text& t : texts) EXPECT_EQ(t.label->text(), t.text);
  EXPECT_EQ(card->lable1time()->text(), formatDate(Date(1'700'000'000), "yyyy年MM月dd日HH时mm分"));
  // The rank row: the words around one piece per digit, side by side and centred over 320 points.
  ASSERT_EQ(card->rankPieces().size(), 4u);
  EXPECT_EQ(card->rankText(), "第12次相遇");
  double width = 0;
  for (size_t i = 0; i < card->rankPieces().size(); ++i) {
    const Rect frame = card->rankPieces()[i]->frame();
    if (i > 0) {
      EXPECT_DOUBLE_EQ(frame.x(), card->rankPieces()[i - 1]->frame().maxX());
    }
    width += frame.width();
  }
  const double left = card->rankPieces().front()->convertRectToView(card->rankPieces().front()->bounds(), card->view().get()).x();
  EXPECT_NEAR(left + width / 2, 160, 1);
  // Shown once: no more meet requests for the session, and that is on disk.
  EXPECT_TRUE((*session)["meet_card_showed"].asBool());
  const auto stored = readFile(folder.path() / "sessions.dat");
  ASSERT_TRUE(stored);
  EXPECT_TRUE((*parseJSON(stringView(*stored)))["detail"]["sessions"][0]["meet_card_showed"].asBool());
  // A second answer replaces the row rather than adding to it.
  Value again = reply;
  again.mutableValue("detail")->set("rank", 7);
  card->setData(again);
  EXPECT_EQ(card->rankText(), "第7次相遇");
  EXPECT_EQ(card->rankPieces().size(), 3u);

  // Values the card cannot use are left out, not shown as nonsense.
  card->setData(Value::dictionary({{"detail", Value::dictionary({{"rank", "x"}, {"meet_time", 1e300}, {"session_id", "nope"}})}}));
  EXPECT_EQ(card->rankText(), "第0次相遇");
  EXPECT_EQ(card->lable1time()->text(), "");
  EXPECT_EQ(card->lable2meAndFriend()->text(), "我和好友");

  // Closing asks the main screen to remove the card.
  int closes = 0;
  auto token = NotificationCenter::defaultCenter().addObserver(GVLocationShareGetMeetCardNotification, [&](const Notification& n) {
    if (!n.object.has_value()) ++closes;
  });
  card->close();
  EXPECT_EQ(closes, 1);

  // Sharing is there only when a sharer is plugged in; it gets the text and a picture of the card.
  EXPECT_TRUE(card->btnShareToMicroBlog()->isHidden());
  std::string sharedText;
  ImageRef sharedPicture;
  LocationShareMeetCardVC::setSharer([&](const std::string& text, ImageRef picture) {
    sharedText = text;
    sharedPicture = picture;
  });
  card->viewWillAppear(false);
  EXPECT_FALSE(card->btnShareToMicroBlog()->isHidden());
  card->btnShareToMicroBlog()->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(sharedText, LocationShareMeetCardVC::kShareText);
  ASSERT_TRUE(sharedPicture);
  EXPECT_EQ(sharedPicture->size().width, LocationShareMeetCardVC::kCardWidth);
  LocationShareMeetCardVC::setSharer(nullptr);

  // Saved to the album: one PNG of the card; a folder that cannot be made says so and leaves nothing.
  card->saveToAlbum();
  ASSERT_TRUE(card->lastAlert());
  EXPECT_EQ(card->lastAlert()->message(), "已保存到系统相册。");
  const auto pictures = PhotoAlbum().pictures();
  ASSERT_EQ(pictures.size(), 1u);
  const auto saved = Image::fromFile(pictures[0]);
  ASSERT_TRUE(saved);
  EXPECT_GT(saved->size().width, 0);
  ASSERT_TRUE(writeFileAtomically(folder.path() / "blocked", std::string("a file where the folder should be")));
  Settings::shared().setOverrideForTesting(kPhotoAlbumFolderSetting, Value((folder.path() / "blocked" / "album").string()));
  card->saveToAlbum();
  EXPECT_EQ(card->lastAlert()->message(), "图片保存失败");
  Settings::shared().clearOverridesForTesting();
}

}  // namespace
