// The session of docs/sessions/location-share.txt on the real main screen against the real
// vurnmap-service (its test peer plays 韩梅梅), on the real clock: the me page's row, the empty
// list, the sample vCard in the picker, the invitation SMS in the composer and then in the
// outbox, the waiting and the sharing rows, the share map with both positions and the distance on
// sliding wheels, the friend's callout with the reverse-geocoded address and its SMS and call
// buttons, the meet card (with its microblog share) once the friend walked within 20 m, the stop. What must be there is read
// from the screens while the session runs (a table of facts, each with what was last seen of it);
// the pictures are written for the look.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "account/locshare/screens/location_share_map_view_controller.hpp"
#include "account/locshare/screens/location_share_meet_card_vc.hpp"
#include "account/locshare/screens/location_share_overlay.hpp"
#include "account/locshare/screens/location_share_view_controller.hpp"
#include "app/account/account_screens.hpp"
#include "app/locshare/location_share_plug.hpp"
#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/server_addresses.hpp"
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/location_overlay_item.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "platform/contacts/address_book.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/messaging/phone_dialer.hpp"
#include "platform/messaging/sms_outbox.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/ui/screen.hpp"
#include "search/poi_dot_overlay.hpp"
#include "tests/app/shell/main_screen_with_map.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

using SessionDelegate = shelltest::SettledFramesDelegate;

std::string rowText(LocationShareViewController& list) {
  if (list.tableViewNumberOfRowsInSection(*list.tableView(), 0) != 1) return "";
  const auto session = LocationShareDataManager::defaultManager()->arrSessions()[0];
  return LocationShareViewController::rowText(
      static_cast<int>((*session)["status"].asInt()),
      LocationShareDataManager::getFriendName(LocationShareDataManager::defaultManager()->getFriend(session)));
}

TEST(LocationShareSession, InviteAContactBySMSShareBothPositionsAndStop) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service({"--locshare-peer", "13900139000", "--locshare-peer-start", "180"});
  PhoneDialer::clearRecentCallsForTesting();
  auto& settings = Settings::shared();
  for (std::string_view key : {kRouteServiceServerSetting, kRichInfoServerSetting, kLocationServiceServerSetting,
                               kMapUserServerSetting}) {
    settings.setOverrideForTesting(key, Value(service.address()));
  }
  settings.setOverrideForTesting(kAddressBookFileSetting, std::string(VURN_SOURCE_DIR) + "/resources/contacts/sample.vcf");
  NetworkReachability::setForcedStatus(ReachableViaWiFi);

  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  plugAccountScreens();
  plugLocationShare();
  auto app = std::make_shared<SessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  application.setDelegate(app);

  auto manager = LocationShareDataManager::defaultManager();
  std::set<std::string> seen;
  std::map<std::string, std::string> last;  // what was last seen of a fact, for its failure message
  std::vector<std::string> composed;
  app->eachFrame = [&] {
    BaseViewController* main = app->baseViewController();
    // The main screen's presentations go up to the root navigation controller.
    ViewController* presented = main->presentedViewController() ? main->presentedViewController()
                                                                 : app->frameController()->presentedViewController();
    auto* navigation = dynamic_cast<NavigationController*>(presented);
    auto* list = navigation ? dynamic_cast<LocationShareViewController*>(navigation->topViewController()) : nullptr;
    if (list && navigation->presentedViewController() == nullptr) {
      const std::string row = rowText(*list);
      if (list->tableViewNumberOfRowsInSection(*list->tableView(), 0) == 0) seen.insert("empty list");
      if (row == "等待\"韩梅梅\"接受邀请") seen.insert("waiting row");
      if (row == "正在和\"韩梅梅\"共享位置") seen.insert("sharing row");
      if (row == "已经和\"韩梅梅\"断开共享") seen.insert("stopped row");
    }
    if (auto* picker = navigation ? dynamic_cast<PeoplePickerViewController*>(navigation->presentedViewController()) : nullptr) {
      if (picker->people().size() == 4 && picker->people()[0].compositeName == "韩梅梅") seen.insert("picker");
      if (auto* composer = dynamic_cast<SMSComposerViewController*>(picker->presentedViewController())) {
        composed = composer->recipients();
        if (composer->body().find(service.address() + "locshare/") != std::string::npos) seen.insert("composer");
      }
    }
    // The text composed to the friend from the callout, over the main screen.
    if (auto* composer = dynamic_cast<SMSComposerViewController*>(presented)) {
      if (composer->recipients() == std::vector<std::string>{"13900139000"} && composer->body().empty()) seen.insert("sms to the friend");
    }
    LocationShareMapViewController* banner = LocationShareMapMode::shared().banner();
    LocationShareOverlay* overlay = LocationShareMapMode::shared().overlay();
    if (main->uiMode() == BaseViewUIModeLocationShare && banner && banner->view()->superview() == main->view().get()) {
      const std::string distance = banner->distanceText();
      if (!distance.empty() && std::stoi(distance) > 20 && overlay && !overlay->hidden() && overlay->friendRecord()) {
        seen.insert("share map");
      }
      // The engine's friend marker stands where the friend is, with the fix's accuracy as its circle.
      if (overlay && overlay->friendRecord()) {
        const LocationOverlayItem* marker = main->mapView()->engine()->overlays().locationItem(11);
        const _ZGMapPoint at = overlay->friendRecord()->coordinate();
        last["friend circle"] = marker ? std::to_string(marker->accuracy()) : "no marker";
        if (marker && marker->accuracy() == 20.0f && marker->position().x == at.x && marker->position().y == at.y) {
          seen.insert("friend circle");
        }
      }
      if (banner->stopAlert()) seen.insert("asked");
      // A wheel caught mid-slide: the digit leaving upwards, the next one coming in under it.
      for (int wheel = 0; wheel < DistanceRollPlan::kWheels; ++wheel) {
        const double top = banner->imgNum(wheel)->layer().presentation().position.y - LocationShareMapViewController::kDigitHeight / 2;
        const double under = banner->imgNumBelow(wheel)->layer().presentation().position.y - LocationShareMapViewController::kDigitHeight / 2;
        if (top < -1 && top > -LocationShareMapViewController::kDigitHeight + 1 &&
            std::abs(under - top - LocationShareMapViewController::kDigitHeight) < 0.5 && banner->comingDigit(wheel) >= 0 && banner->imgNumBelow(wheel)->image()) {
          seen.insert("wheel sliding");
          last["wheel sliding"] = "wheel " + std::to_string(wheel) + " at " + std::to_string(top);
        }
      }
      // The friend's callout: name, where and when, the SMS (right) and call (left) buttons.
      GVCalloutView* callout = GVCalloutView::existingCalloutView();
      if (callout && callout->superview() && !callout->isHidden() && overlay && !overlay->annotationViewSet().empty() &&
          callout->user() == overlay->annotationViewSet().front().get()) {
        const std::string title = callout->titleLabel().text(), subtitle = callout->subtitleLabel().text();
        const auto frameOf = [](const std::shared_ptr<View>& view) {
          if (!view) return std::string("none");
          const Rect r = view->convertRectToView(view->bounds(), nullptr);
          return std::to_string(r.midX()) + "," + std::to_string(r.midY());
        };
        last["callout"] = title + " / " + subtitle + " / left " + frameOf(callout->leftAccessoryView()) + " right " +
                          frameOf(callout->rightAccessoryView());
        if (title == "韩梅梅" && std::regex_match(subtitle, std::regex("刚刚在.+附近")) &&
            callout->rightAccessoryView() == overlay->rightBubble() && overlay->rightBubbleType() == LocationShareOverlay::kSMSButton &&
            callout->leftAccessoryView() == overlay->leftBubble() && overlay->leftBubbleType() == LocationShareOverlay::kCallButton) {
          seen.insert("callout");
        }
      }
    }
    // The meet card over the map, the banner under it.
    if (LocationShareMeetCardVC* card = LocationShareMapMode::shared().meetCard();
        card && card->isViewLoaded() && card->view()->superview() == main->view().get()) {
      const Rect cardFrame = card->bgView()->convertRectToView(card->bgView()->bounds(), nullptr);
      const Rect application = Screen::mainScreen().applicationFrame();
      const auto& siblings = main->view()->subviews();
      const auto position = [&](const View* view) {
        return std::find_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == view; }) - siblings.begin();
      };
      last["meet card"] = card->rankText() + " / " + card->lable1time()->text() + " / " + card->lable2meAndFriend()->text() +
                          " / " + card->lable3location()->text() + " / " + card->lable4beforeTime()->text() + " / y " +
                          std::to_string(cardFrame.y());
      if (std::regex_match(card->rankText(), std::regex("第[1-9][0-9]*次相遇")) &&
          std::regex_match(card->lable1time()->text(), std::regex("20[0-9]{2}年[0-9]{2}月[0-9]{2}日[0-9]{2}时[0-9]{2}分")) &&
          card->lable2meAndFriend()->text() == "我和韩梅梅" &&
          std::regex_match(card->lable3location()->text(), std::regex("相遇在北纬[0-9]+\\.[0-9]{2}˚东经[0-9]+\\.[0-9]{2}˚")) &&
          std::regex_match(card->lable4beforeTime()->text(), std::regex("曾经相距[1-9][0-9]*米")) &&
          !card->btnShareToMicroBlog()->isHidden() && !card->btnSaveToAlbum()->isHidden() &&
          std::abs(cardFrame.midY() - application.midY()) <= 1 &&
          (!banner || banner->view()->superview() != main->view().get() || position(banner->view().get()) < position(card->view().get()))) {
        seen.insert("meet card");
      }
    } else if (seen.count("meet card")) {
      seen.insert("meet card closed");
    }
  };

  const std::string script = shelltest::sessionScriptText("location-share.txt");
  auto actions = parseSessionScript(script);
  ASSERT_TRUE(actions.ok());
  const auto folder = sandbox.root() / "shots";
  std::filesystem::create_directories(folder);
  HeadlessRunner::Settings run;
  run.script = *actions;
  run.snapshotFolder = folder;
  run.manualClock = false;
  HeadlessRunner runner(run);
  EXPECT_EQ(runner.run(), 0);

  for (const char* fact : {"empty list", "picker", "composer", "waiting row", "sharing row", "share map", "friend circle", "wheel sliding",
                           "callout", "sms to the friend", "meet card", "meet card closed", "asked", "stopped row"}) {
    EXPECT_TRUE(seen.count(fact)) << fact << " (last seen: " << last[fact] << ")";
  }
  EXPECT_EQ(composed, (std::vector<std::string>{"1065802004955", "13900139000"}));
  const auto messages = SMSOutbox().messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].recipients, composed);
  EXPECT_NE(messages[0].body.find(service.address() + "locshare/"), std::string::npos);
  // The callout's SMS button: a text to the friend alone; its phone button: one call.
  EXPECT_EQ(messages[1].recipients, std::vector<std::string>{"13900139000"});
  EXPECT_EQ(PhoneDialer::recentCalls(), std::vector<std::string>{"13900139000"});
  // The stop is in the sessions file.
  const auto stored = readFile(LocationShareDataManager::defaultSessionsFile());
  ASSERT_TRUE(stored);
  const auto parsed = parseJSON(stringView(*stored));
  ASSERT_TRUE(parsed);
  ASSERT_EQ((*parsed)["detail"]["sessions"].size(), 1u);
  EXPECT_EQ((*parsed)["detail"]["sessions"][0]["status"].asInt(), -2);
  EXPECT_TRUE((*parsed)["detail"]["sessions"][0]["meet_card_showed"].asBool());
  for (const char* shot : {"location-share-1-list.png", "location-share-3-sms.png", "location-share-6-map.png",
                           "location-share-8-meet.png", "location-share-9-callout.png", "location-share-10-sms-friend.png",
                           "location-share-12-stopped.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / shot)) << shot;
  }

  manager->stop();
  Settings::shared().clearOverridesForTesting();
  NetworkReachability::setForcedStatus(std::nullopt);
}

// The share map hides the search overlays; the result dots' waiting timer stops with them, so no
// dot request goes out under the share map.
TEST(LocationShareMapMode, EnteringTheShareMapStopsTheDotTimer) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  shelltest::MainScreenWithMap main;
  POIDotOverlay* dots = main.dotsWithTimerRunning();
  ASSERT_TRUE(dots && dots->isTimerRunning());
  LocationShareMapMode::shared().handleShowLocationShareMap(*main.screen, true);
  EXPECT_EQ(main.screen->uiMode(), BaseViewUIModeLocationShare);
  EXPECT_FALSE(dots->isTimerRunning());
  LocationShareMapMode::shared().handleShowLocationShareMap(*main.screen, false);
}

}  // namespace
