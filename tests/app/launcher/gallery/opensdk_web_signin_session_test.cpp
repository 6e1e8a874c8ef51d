// A headless session of the open platform's web sign-in on the real main screen against
// vurnmap-service on 127.0.0.1, playing docs/sessions/opensdk-web-signin.txt on the real clock from
// a first launch: the introduction pages turned away, the gallery of the open platform's screens
// over the map, the SDK's web window with the service's sign-in page (its bar named and given "完成"
// by the page), the typed account, the window gone and the token arrived, the account page and its
// close. What must be there is read from the screens while the session runs; the pictures are
// written for the look.
#include <gtest/gtest.h>

#include <set>

#include "app/launcher/gallery/open_platform_gallery_view_controller.hpp"
#include "openplatform/oauth/pz_web_window.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/ui/window.hpp"
#include "stats/stats_keys.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// The one window of the SDK's kit showing, if any.
PZWebViewKit* shownKit(const std::weak_ptr<PZWebWindow>& signIn, OpenPlatformGalleryViewController& gallery) {
  if (auto window = signIn.lock(); window && window->kit().window()) return &window->kit();
  if (auto* kit = gallery.uiKit().webViewKit(); kit && kit->window()) return kit;
  return nullptr;
}

TEST(OpenSDKWebSignInSession, TheWindowSignsInThroughTheServicesPageAndTheTokenArrives) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  // A first launch, as the script is played on a fresh sandbox: the introduction pages and the zoom
  // slider's guide cover the gallery until the script's first taps turn them away.
  UserDefaults::standard().removeObject(kSoftwareVersionOfLastUse);
  UserDefaults::standard().removeObject("KKeyZoomSliderIntro");
  testsupport::ServiceProcess service;
  shelltest::pointServersAt(service.address());
  for (const char* key : {"OpenPlatformAuthServer", "OpenPlatformSocialWebServer", "OpenPlatformApiServer",
                          "OpenPlatformDataReportServer"}) {
    Settings::shared().setOverrideForTesting(key, Value(service.address()));
  }
  NetworkReachability::setForcedStatus(ReachableViaWiFi);
  std::weak_ptr<PZWebWindow> signInWindow;
  setCorvathWebWindowFactory([&] {
    auto made = std::make_shared<PZWebWindow>();
    signInWindow = made;
    return made;
  });

  auto gallery = std::make_shared<OpenPlatformGalleryViewController>();
  auto app = std::make_shared<shelltest::SettledFramesDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(sandbox.root() / "startup2.dat");
  app->setInitialScreen(gallery);
  application.setDelegate(app);

  std::set<std::string> seen;
  const double screenWidth = 320;
  // Read once the account page is up: whether the page is wider than its view (a sideways scroll).
  std::string accountPageOverflows;
  app->eachFrame = [&] {
    if (gallery->isViewLoaded() && gallery->view()->window() && gallery->statusLabel()->text() == "未登录") {
      seen.insert("gallery");
    }
    PZWebViewKit* kit = shownKit(signInWindow, *gallery);
    if (kit && kit->navigationController() && kit->webViewController()) {
      auto* navigation = kit->navigationController();
      const auto& right = kit->webViewController()->rightBarButtonItem();
      const bool done = right && right->systemItem() == BarButtonSystemItemDone;
      const bool close = navigation->leftBarButton() && navigation->leftBarButton()->currentTitle() == "关闭";
      if (Window::keyWindow() == kit->window() && close && done) {
        if (navigation->navigationBar().title() == "授权登录") seen.insert("sign-in page");
        if (navigation->navigationBar().title() == "帐号信息") {
          seen.insert("account page");
          if (accountPageOverflows.empty() && kit->webViewController()->webview()) {
            accountPageOverflows = kit->webViewController()->webview()->stringByEvaluatingJavaScriptFromString(
                "String(document.documentElement.scrollWidth > document.documentElement.clientWidth)");
          }
        }
      }
      // Every other window is off the screen while the kit's shows.
      bool othersAway = true;
      for (Window* window : Window::allWindows()) {
        if (window != kit->window() && !window->isHidden() && window->frame().minX() < screenWidth) othersAway = false;
      }
      if (othersAway) seen.insert("host moved away");
    }
    if (!kit && gallery->oauth() && gallery->oauth()->isSessionValid() &&
        gallery->statusLabel()->text() == "已登录\nOpenID " + gallery->oauth()->openId().value_or("?")) {
      seen.insert(seen.count("account page") ? "closed after the account page" : "signed in");
    }
  };

  const std::string script = shelltest::sessionScriptText("opensdk-web-signin.txt");
  ASSERT_FALSE(script.empty());
  auto actions = parseSessionScript(script);
  ASSERT_TRUE(actions.ok());
  const auto folder = sandbox.root() / "shots";
  std::filesystem::create_directories(folder);
  HeadlessRunner::Settings run;
  run.script = *actions;
  run.snapshotFolder = folder;
  run.manualClock = false;
  HeadlessRunner runner(run);
  EXPECT_EQ(runner.run(), 0) << "every wait of the script was met";

  for (const char* fact : {"gallery", "sign-in page", "host moved away", "signed in", "account page",
                           "closed after the account page"}) {
    EXPECT_TRUE(seen.count(fact)) << fact;
  }
  EXPECT_EQ(accountPageOverflows, "false") << "the account page fits the screen's width";
  // The token the gallery holds is the service's.
  ASSERT_TRUE(gallery->oauth()->accessToken());
  auto me = URLConnection::sendSynchronousRequest(
      URLRequest(service.address() + "oauth2.0/m_me?access_token=" + *gallery->oauth()->accessToken()));
  ASSERT_TRUE(me.ok());
  const std::string answer(me->data.begin(), me->data.end());
  EXPECT_NE(answer.find("\"openid\":\"" + gallery->oauth()->openId().value_or("?") + "\""), std::string::npos) << answer;
  for (const char* shot : {"opensdk-web-signin-1-gallery.png", "opensdk-web-signin-2-page.png",
                           "opensdk-web-signin-3-typed.png", "opensdk-web-signin-4-signed-in.png",
                           "opensdk-web-signin-5-account.png", "opensdk-web-signin-6-closed.png"}) {
    EXPECT_TRUE(Image::fromFile(folder / shot)) << shot;
  }

  application.setDelegate(nullptr);
  setCorvathWebWindowFactory({});
  NetworkReachability::setForcedStatus(std::nullopt);
  Settings::shared().clearOverridesForTesting();
  UserDefaults::resetStandardForTesting();
}

}  // namespace
