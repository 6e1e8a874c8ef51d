// A headless session of the whole application against the real vurnmap-service, on the real
// clock, with the stand-in partner registered as the messaging app in a private XDG folder: the
// me tab, its sheet with "Dunami登录", the messaging app asked (it signs its user in at the
// service's messaging platform and comes back through our scheme), the progress toast, the
// account's picture and nick name on the me page, its map user server session, the favourites
// synced under that session, and signing out.
// What must be there is read from the screens while the session runs; the pictures are written
// for the look.
#include <gtest/gtest.h>

#include <set>

#include "account/favorites/screens/favorite_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"
#include "app/account/account_screens.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/urls/single_instance.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/ui/pasteboard.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/support/loopback_exchange.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Relays the app's requests to the messaging platform's API to the service, each answer held back
// a little: between the code coming back and the account's details the progress toast shows, and
// on a local service that exchange can otherwise end within one frame, unseen.
testsupport::HTTPTestResponse relayed(int port, const testsupport::RecordedHTTPRequest& request) {
  std::string forwarded = request.method + " " + request.target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  for (const char* name : {"Content-Type", "Cookie"}) {
    if (const auto value = request.headers.value(name)) forwarded += std::string(name) + ": " + *value + "\r\n";
  }
  forwarded += "Content-Length: " + std::to_string(request.body.size()) + "\r\n\r\n" + request.body;
  const std::string reply = testsupport::exchangeOnLoopback(port, forwarded, 5000);
  testsupport::HTTPTestResponse answer;
  answer.delayBeforeHead = 0.4;
  const size_t headEnd = reply.find("\r\n\r\n");
  if (reply.size() < 12 || headEnd == std::string::npos) {
    answer.status = 502;
    return answer;
  }
  answer.status = std::stoi(reply.substr(9, 3));
  answer.body = reply.substr(headEnd + 4);
  const std::string head = reply.substr(0, headEnd);
  if (const size_t type = head.find("Content-Type: "); type != std::string::npos) {
    answer.headers.emplace_back("Content-Type", head.substr(type + 14, head.find("\r\n", type) - type - 14));
  }
  return answer;
}

TEST(PelorySignInSession, TheMeTabSignsInThroughTheMessagingAppAndOut) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  testsupport::TemporaryFolder cloud, home;
  testsupport::PartnerApps partner(home.path());
  ASSERT_NO_FATAL_FAILURE(partner.setUp());
  Pasteboard::setStoreDirectory({});
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service({"--user-data", cloud.path().string()});
  partner.routeSchemes({"dunami", "pelory"}, {DunamiSDKManager::appId()});
  partner.writeSettings(service.address(), "map2024", "answer");
  auto& settings = Settings::shared();
  for (std::string_view key : {kRouteServiceServerSetting, kRichInfoServerSetting, kStreetViewThumbnailServerSetting,
                               kMobileWebServerSetting, kLocationServiceServerSetting, kMapUserServerSetting}) {
    settings.setOverrideForTesting(key, Value(service.address()));
  }
  testsupport::HTTPTestServer platformApi;
  platformApi.setHandler([port = service.port()](const testsupport::RecordedHTTPRequest& request) { return relayed(port, request); });
  settings.setOverrideForTesting(kDunamiApiServerSetting, Value(platformApi.url("/")));
  NetworkReachability::setForcedStatus(ReachableViaWiFi);

  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  plugAccountScreens();
  auto app = std::make_shared<shelltest::SettledFramesDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  const auto socket = singleInstanceSocketPath(partner.runFolder().c_str());
  ASSERT_TRUE(socket.ok());
  app->setLaunchURLSocketPath(*socket);
  application.setDelegate(app);

  DunamiSDKManager& dunami = DunamiSDKManager::defaultManager();
  dunami.logoutPelory();  // whatever an earlier test of this process kept
  std::set<std::string> seen;
  app->eachFrame = [&] {
    auto* me = dynamic_cast<UserViewController*>(app->baseViewController()->existingTabScreen(TablebarIdMe));
    if (!me || !me->fullNameLabel()) return;
    if (!me->loginLabelUp()->isHidden() && me->fullNameLabel()->isHidden()) {
      seen.insert(seen.count("signed in") ? "signed out" : "prompt");
    }
    if (me->actionSheet() && me->actionSheet()->titles() == std::vector<std::string>{"Dunami登录", "KX登录"}) {
      seen.insert("sheet with the messaging app");
    }
    if (me->peloryLoadingToastView() && me->peloryLoadingToastView()->superview() &&
        me->peloryLoadingToastView()->textLabel().text() == "正在登录...") {
      seen.insert("progress toast");
    }
    if (me->loginLabelUp()->isHidden() && !me->fullNameLabel()->isHidden() && me->fullNameLabel()->text() == "样例用户" &&
        me->faceImageView()->image()) {
      seen.insert("signed in");
    }
    if (dunami.isMapServerLogined() && !dunami.peloryUserInfo()->kxSessionID.empty()) seen.insert("map server session");
    if (me->actionSheet() && me->actionSheet()->titles() == std::vector<std::string>{"退出登录"}) seen.insert("sign-out sheet");
    if (auto* list = dynamic_cast<FavoriteViewController*>(app->frameController()->topViewController())) {
      if (list->labelSyncResult()->text() == "共同步0个地点" && !list->labelSyncResult()->isHidden()) {
        seen.insert("synced under the messaging-app account");
      }
    }
  };

  const auto folder = sandbox.root() / "shots";
  std::filesystem::create_directories(folder);
  auto script = parseSessionScript(
      "1.0 tap 280 545\n"            // the me tab
      "2.5 tap 160 110\n"            // the account row: "Dunami登录" over "KX登录"
      "3.5 snapshot pelory-sheet.png\n"
      "4.0 tap 160 422\n"            // "Dunami登录": the messaging app is asked
      // The partner process starts, signs in at the service and comes back: on a busy machine
      // that takes seconds, so the session waits for the nick name rather than a fixed time.
      "4.5 wait-for 60 样例用户\n"
      "5.0 wait-settled 20\n"
      "6.0 snapshot pelory-signed-in.png\n"
      "6.5 tap 160 200\n"            // "收藏夹"
      "8.0 tap 268 543\n"            // "同步": under the messaging-app account's session
      "8.5 wait-for 30 共同步0个地点\n"
      "9.0 snapshot pelory-synced.png\n"
      "9.5 tap 35 44\n"              // back to the me page
      "10.5 tap 160 110\n"           // the account row: "退出登录"
      "11.5 tap 160 470\n"
      "12.0 wait-settled 20\n"
      "13.0 snapshot pelory-signed-out.png\n");
  ASSERT_TRUE(script.ok());
  HeadlessRunner::Settings run;
  run.script = *script;
  run.snapshotFolder = folder;
  run.manualClock = false;
  HeadlessRunner runner(run);
  EXPECT_EQ(runner.run(), 0);
  for (const char* fact : {"prompt", "sheet with the messaging app", "progress toast", "signed in", "map server session",
                           "synced under the messaging-app account", "sign-out sheet", "signed out"}) {
    EXPECT_TRUE(seen.count(fact)) << fact << "\n" << partner.log();
  }
  EXPECT_NE(partner.log().find("messaging app: answered the sign-in"), std::string::npos) << partner.log();
  EXPECT_FALSE(dunami.isPeloryLogined());
  EXPECT_FALSE(dunami.isMapServerLogined());
  for (const char* shot : {"pelory-sheet.png", "pelory-signed-in.png", "pelory-synced.png", "pelory-signed-out.png"}) {
    EXPECT_TRUE(std::filesystem::exists(folder / shot)) << shot;
  }

  Settings::shared().clearOverridesForTesting();
  NetworkReachability::setForcedStatus(std::nullopt);
}

}  // namespace
