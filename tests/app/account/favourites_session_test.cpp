// A headless session of the whole application against the real vurnmap-service, on the real
// clock (the sign-in goes over TCP to the service's login server): the me tab, the sample
// account signed in through the form, a place favourited from its card, its star on the map, the
// favourites screen and a sync. What must be there is read from the screens while the session
// runs; the pictures are written for the look. Then a fresh device (a login manager and a
// favourites store of their own) signs in with the same account and its sync brings the place
// back from the service.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "account/favorites/screens/favorite_overlay.hpp"
#include "account/favorites/screens/favorite_view_controller.hpp"
#include "account/login/kx_login_manager.hpp"
#include "account/screens/kx_login_verify_code_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"
#include "app/account/account_screens.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/nsdata_gzip.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/security/secret_store.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/session_script.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "route/route_search_data_manager.hpp"
#include "route/route_search_parser.hpp"
#include "tests/support/loopback_exchange.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/verify_picture_reader.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/memory_secret_store.hpp"

using namespace platform;

namespace {

using SessionDelegate = shelltest::SettledFramesDelegate;

// What the session showed at some moment.
struct Seen {
  std::set<std::string> facts;
};

struct MemoryStore : testsupport::MemorySecretStore {
  MemoryStore() : MemorySecretStore(false) {}
};

// A launch of the whole application in a sandbox of its own against the real service, which keeps
// the cloud favourites in a folder of the session's, with the map servers pointed at it.
struct AccountSession {
  testsupport::TemporarySandbox sandbox;
  testsupport::TemporaryFolder cloud;
  Application& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service{{"--user-data", cloud.path().string()}};
  std::shared_ptr<SessionDelegate> app;

  AccountSession() {
    for (std::string_view key : {kRouteServiceServerSetting, kRichInfoServerSetting, kStreetViewThumbnailServerSetting,
                                 kMobileWebServerSetting, kLocationServiceServerSetting, kMapUserServerSetting}) {
      Settings::shared().setOverrideForTesting(key, Value(service.address()));
    }
    NetworkReachability::setForcedStatus(ReachableViaWiFi);
  }
  ~AccountSession() {
    Settings::shared().clearOverridesForTesting();
    NetworkReachability::setForcedStatus(std::nullopt);
  }

  // Sign-ins go to the service's login server, whose port its first line names.
  void useLoginServer() {
    const std::string logins = service.process().readNextLine();
    ASSERT_EQ(logins.rfind("logins on 127.0.0.1:", 0), 0u) << logins;
    const int64_t loginPort = std::stoll(logins.substr(logins.rfind(':') + 1));
    auto& settings = Settings::shared();
    for (const char* key : {"QuvokLoginHostA", "QuvokLoginHostB", "QuvokDefaultLoginHost"}) {
      settings.setOverrideForTesting(key, "127.0.0.1");
    }
    settings.setOverrideForTesting("QuvokLoginPort", loginPort);
    settings.setOverrideForTesting("QuvokTransportPort", loginPort);
  }

  // The main screen, to open at `level` over the sample city's centre with the account screens;
  // `prepare` runs once they are plugged in (and the stored favourites loaded).
  void launch(int level, const std::function<void()>& prepare = {}) {
    const auto archive = sandbox.root() / "startup2.dat";
    ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, level));
    plugAccountScreens();
    if (prepare) prepare();
    app = std::make_shared<SessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
    app->setArchivePath(archive);
    application.setDelegate(app);
  }

  // Plays `steps` on the real clock, its pictures in the sandbox, until a second after its last
  // step; 0 when every step went as written and every wait was met. The steps wait for each screen
  // before touching it: on a loaded machine a launch or a slide can stall for seconds, and steps at
  // fixed times would then land in a burst on screens not there yet.
  int play(const std::string& steps) {
    auto script = parseSessionScript(steps);
    EXPECT_TRUE(script.ok());
    if (!script.ok()) return -1;
    const auto folder = sandbox.root() / "shots";
    std::filesystem::create_directories(folder);
    HeadlessRunner::Settings run;
    run.script = *script;
    run.snapshotFolder = folder;
    run.manualClock = false;
    return HeadlessRunner(run).run();
  }
};

// The steps from the map to the login form's "登录": the me tab, the account row, "KX登录", the form.
// The me tab shows a second before its account row is opened, so its marks can be seen.
std::string signInSteps(const std::string& account) {
  return "0.5 wait-for 30 我的\n"       // the tab bar
         "1.0 tap 280 545\n"            // the me tab
         "1.5 wait-for 30 点击登录\n"
         "2.5 tap 160 110\n"            // the account row: "KX登录"
         "3.0 wait-for 30 KX登录\n"
         "3.5 tap 160 470\n"
         "4.0 wait-for 30 自动登录\n"    // the login form
         "5.0 tap 160 110\n"            // the login form's account field
         "5.5 type " + account + "\n"
         "6.0 tap 160 155\n"
         "6.5 type map2024\n"
         "7.0 tap 160 250\n";
}

TEST(FavouritesSession, SignInFavouriteSyncAndAFreshDeviceGetsThePlaceBack) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  AccountSession session;
  ASSERT_NO_FATAL_FAILURE(session.useLoginServer());
  ASSERT_NO_FATAL_FAILURE(session.launch(16));
  auto& app = session.app;

  auto login = KXLoginManager::defaultLoginManager();
  auto favorites = FavoriteDataManager::defaultManager();
  Seen seen;
  app->eachFrame = [&] {
    ViewController* top = app->frameController()->topViewController();
    if (login->isRIZarServerLogined() && login->displayName() == "样例用户(20001)") seen.facts.insert("signed in");
    if (auto* me = dynamic_cast<UserViewController*>(app->baseViewController()->existingTabScreen(TablebarIdMe))) {
      // The new-account mark on the account row until the row is opened, and never once signed in.
      const View* mark = me->badgeOfRow(UserViewController::Row::Account);
      const bool shown = mark && !mark->isHidden() && mark->superview();
      if (shown && !login->isKXLogined()) seen.facts.insert("account mark");
      if (mark && !shown && seen.facts.count("account mark")) seen.facts.insert("account mark opened");
    }
    if (dynamic_cast<FavoriteAddToController*>(top)) seen.facts.insert("add screen");
    if (auto overlay = FavoriteOverlay::current(); overlay && overlay->annotationSet().size() == 1 &&
                                                   top == app->baseViewController()) {
      seen.facts.insert("star on the map");
    }
    if (auto* list = dynamic_cast<FavoriteViewController*>(top)) {
      if (list->tableViewNumberOfRowsInSection(*list->favoriteTableView(), 0) == 1) seen.facts.insert("listed");
      if (list->labelSyncResult()->text() == "共同步1个地点" && !list->labelSyncResult()->isHidden()) {
        seen.facts.insert("synced");
      }
    }
  };

  EXPECT_EQ(session.play(signInSteps("20001") +
                             "7.5 wait-for 60 样例用户\n"     // signed in: the name on the me tab
                             "12.0 snapshot favourites-signed-in.png\n"
                             "12.5 tap 40 545\n"            // the map tab
                             "14.0 tap 82 269\n"            // the label "稻香淮南牛肉汤"
                             "14.5 wait-for 30 稻香淮南牛肉汤\n"  // its mini card
                             "16.0 tap 100 525\n"
                             "16.5 wait-for 30 收藏\n"        // the card opened to half
                             "17.5 drag 160 300 160 60 0.4\n"
                             "18.5 wait-settled 30\n"
                             "19.5 tap 188 167\n"           // "收藏"
                             "20.0 wait-for 30 保存\n"
                             "21.0 snapshot favourites-add.png\n"
                             "21.5 tap 285 44\n"            // "保存"
                             "22.0 wait-settled 30\n"
                             "23.0 drag 160 120 160 540 0.3\n"
                             "24.5 tap 250 150\n"
                             "26.0 snapshot favourites-star.png\n"
                             "28.5 tap 280 545\n"           // the me tab
                             "29.0 wait-for 30 收藏夹\n"
                             "30.0 tap 160 200\n"           // "收藏夹"
                             "30.5 wait-for 30 同步\n"
                             "31.5 tap 268 543\n"           // "同步"
                             "32.0 wait-for 60 共同步\n"
                             "35.0 snapshot favourites-synced.png\n"),
            0);
  for (const char* fact : {"account mark", "account mark opened", "signed in", "add screen", "star on the map", "listed",
                           "synced"}) {
    EXPECT_TRUE(seen.facts.count(fact)) << fact;
  }
  ASSERT_EQ(favorites->POIs().size(), 1u);
  EXPECT_EQ(favorites->POIs()[0]->name(), "稻香淮南牛肉汤");
  EXPECT_FALSE(favorites->POIs()[0]->identify().isNull()) << "the cloud's id";

  // A fresh device: its own folder and secret store, the same account.
  testsupport::TemporaryFolder device;
  auto store = std::make_shared<MemoryStore>();
  auto freshLogin = KXLoginManager::create(device.path().string(), store);
  auto fresh = std::make_shared<FavoriteDataManager>(device.path());
  fresh->setCloudAccount(freshLogin);
  bool tickets = false;
  freshLogin->setCallBack([&](const Data*, const Error* error) {
    tickets = !error;
    return 0;
  });
  ASSERT_TRUE(freshLogin->login(20001, std::string("map2024"), false));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return tickets; }, 20.0));
  ASSERT_TRUE(fresh->synchronize());  // opens the map user server's session first, then syncs
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fresh->isSynchronizing(); }, 20.0));
  ASSERT_EQ(fresh->POIs().size(), 1u);
  EXPECT_EQ(fresh->POIs()[0]->name(), "稻香淮南牛肉汤");
  EXPECT_EQ(fresh->POIs()[0]->identify(), favorites->POIs()[0]->identify());
}

// The sample account 20003 is asked for a verify picture: the verify screen comes over the form,
// "换一张" brings another picture, and the code read off the picture (as a person reads it) signs in.
TEST(FavouritesSession, AVerifyPictureDuringSignInIsAnsweredOnTheVerifyScreen) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  AccountSession session;
  ASSERT_NO_FATAL_FAILURE(session.useLoginServer());
  ASSERT_NO_FATAL_FAILURE(session.launch(16));
  auto& app = session.app;

  auto login = KXLoginManager::defaultLoginManager();
  Seen seen;
  std::vector<Data> pictures;
  app->eachFrame = [&] {
    auto* verify = dynamic_cast<KXLoginVerifyCodeViewController*>(app->frameController()->topViewController());
    if (verify && verify->codeImage() && verify->activityIndicator()->isHidden()) {
      seen.facts.insert("verify screen");
      if (pictures.empty() || pictures.back() != verify->codeImageData()) pictures.push_back(verify->codeImageData());
      // After "换一张" (the second picture), the user reads the code and sends it.
      if (pictures.size() == 2 && verify->inputField()->text().empty()) {
        if (const auto code = testsupport::readVerifyPicture(verify->codeImageData())) {
          verify->inputField()->setText(*code);
          verify->handleOKButton();
        }
      }
    }
    if (login->isRIZarServerLogined() && login->displayName() == "验证用户(20003)") seen.facts.insert("signed in");
  };

  // After "登录", the verify picture; the test answers the second one and the name shows.
  EXPECT_EQ(session.play(signInSteps("20003") +
                             "7.5 wait-for 60 换一张\n"
                             "10.0 snapshot favourites-verify.png\n"
                             "10.5 tap 210 203\n"           // "换一张"
                             "11.0 wait-for 60 验证用户\n"
                             "16.0 snapshot favourites-verify-signed-in.png\n"),
            0);
  for (const char* fact : {"verify screen", "signed in"}) EXPECT_TRUE(seen.facts.count(fact)) << fact;
  EXPECT_GE(pictures.size(), 2u) << "another picture came";
}

// A route as the service computes it ("合肥站" to "大蜀山国家森林公园" by car), read the way the route
// search reads its answer.
std::shared_ptr<JsonRoute> routeFromService(int port) {
  const std::string target =
      "/?qt=carnav&s=2&fm=1&mt=2&start=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99&dest=2$$$$$$"
      "%E5%A4%A7%E8%9C%80%E5%B1%B1%E5%9B%BD%E5%AE%B6%E6%A3%AE%E6%9E%97%E5%85%AC%E5%9B%AD";
  // HTTP/1.0: the service closes the connection after the answer, so the quiet time only bounds a
  // hang; computing the route takes seconds under the address checker on a loaded machine.
  const std::string reply =
      testsupport::exchangeOnLoopback(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", 60000);
  const size_t body = reply.find("\r\n\r\n");
  if (body == std::string::npos) return nullptr;
  const std::string_view bytes(reply.data() + body + 4, reply.size() - body - 4);
  const auto inflated = inflateValue(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!inflated) return nullptr;
  auto text = decodeText(*inflated, TextEncoding::UTF8);
  if (!text.ok()) return nullptr;
  const auto result = RouteSearchParser().parseRoute(text.value());
  return result && !result->routes.empty() ? result->routes[0] : nullptr;
}

// A favourite route opened from the favourites screen is the map's current route: the main screen
// in route mode with the route's card, the line drawn over its frame.
TEST(FavouritesSession, AFavouriteRouteOpensOnTheMapAsARouteResult) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  AccountSession session;
  const auto route = routeFromService(session.service.port());
  ASSERT_TRUE(route) << "the service's car route";
  auto favorites = FavoriteDataManager::defaultManager();
  ASSERT_NO_FATAL_FAILURE(session.launch(13, [&] {
    ASSERT_TRUE(favorites->addRoute(route));
    favorites->saveRoutes();
  }));
  auto& app = session.app;

  Seen seen;
  app->eachFrame = [&] {
    ViewController* top = app->frameController()->topViewController();
    if (auto* list = dynamic_cast<FavoriteViewController*>(top);
        list && list->category() == 1 && list->tableViewNumberOfRowsInSection(*list->favoriteTableView(), 0) == 1) {
      seen.facts.insert("route listed");
    }
    const auto& result = RouteSearchDataManager::defaultManager().result();
    if (top == app->baseViewController() && app->baseViewController()->uiMode() == 2 && result &&
        result->routes.size() == 1 && result->routes[0] == route) {
      seen.facts.insert("route on the map");
    }
  };

  EXPECT_EQ(session.play("0.5 wait-for 30 我的\n"       // the tab bar
                         "1.0 tap 280 545\n"            // the me tab
                         "1.5 wait-for 30 收藏夹\n"
                         "2.5 tap 160 200\n"            // "收藏夹"
                         "3.0 wait-for 30 同步\n"
                         "4.0 tap 190 44\n"             // "路线"
                         "5.0 snapshot favourites-routes.png\n"
                         "5.5 tap 160 95\n"             // the route
                         "8.0 snapshot favourites-route-on-map.png\n"),
            0);
  for (const char* fact : {"route listed", "route on the map"}) EXPECT_TRUE(seen.facts.count(fact)) << fact;
  EXPECT_TRUE(UserDefaults::standard().boolForKey("GetRouteFromFavorite"));
}

}  // namespace
