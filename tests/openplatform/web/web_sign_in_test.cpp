// The web sign-in in the SDK's real window against vurnmap-service on 127.0.0.1: the service's
// sign-in page names the window's bar and its "完成" through the window's page calls, the user
// types the account and taps "完成", the window closes and the token arrives; a wrong password
// keeps the window open with the page's error, and "关闭" ends the sign-in as a cancel.
#include <gtest/gtest.h>

#include <regex>

#include "openplatform/oauth/corvath_oauth.hpp"
#include "openplatform/oauth/pz_web_window.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/security/secret_store.hpp"
#include "platform/ui/window.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

namespace {

// Drives a whole web sign-in from outside: CorvathOAuth opens a window through a factory the
// fixture installs, the page is loaded from the local service, and scripts and bar buttons stand
// in for the user's hands. The outcome is read from the callbacks recorded here, in the order they
// came. Page loads and callbacks arrive through the main run loop, so the tests wait by turning
// it.
class RecordingSession : public CorvathSessionDelegate {
 public:
  std::vector<std::string> heard;
  void corvathDidLogin() override { heard.push_back("didLogin"); }
  void corvathDidNotLogin(bool cancelled) override { heard.push_back(cancelled ? "didNotLogin cancelled" : "didNotLogin"); }
  void corvathDidNotNetWork() override { heard.push_back("didNotNetWork"); }
};

// Owns the service, the host window and the sign-in object. The OAuth object holds a plain pointer
// to session_, so it must go before session_ does; TearDown() sees to that, and the declaration
// order agrees.
class WebSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::shared().setOverrideForTesting("OpenPlatformAuthServer", service_.address());
    NetworkReachability::setForcedStatus(ReachableViaWiFi);
    // Builds the SDK's usual window but remembers it weakly, so the tests can reach inside without
    // keeping it alive; a strong pointer would make the later expired() check useless.
    setCorvathWebWindowFactory([this] {
      auto made = std::make_shared<PZWebWindow>();
      window_ = made;
      return made;
    });
    host_ = std::make_shared<Window>();
    host_->setRootViewController(std::make_shared<ViewController>());
    host_->makeKeyAndVisible();
    CorvathOAuth::Seams seams;
    // Keeps the session's secrets in memory, so a test run neither reads nor changes what the
    // machine has stored.
    seams.secretStore = SecretStore::memoryOnly();
    oauth_ = std::make_unique<CorvathOAuth>("100378214", &session_, std::move(seams));
  }
  void TearDown() override {
    // The sign-in object goes while the factory and settings are still in place. The factory is
    // then cleared because its lambda captures this fixture and would otherwise outlive it.
    oauth_.reset();
    setCorvathWebWindowFactory({});
    NetworkReachability::setForcedStatus(std::nullopt);
    Settings::shared().clearOverridesForTesting();
  }

  bool waitFor(const std::function<bool()>& predicate, double seconds = 30) {
    return RunLoop::main().runUntil(predicate, seconds);
  }
  // Needs a living window: the locked pointer is used without a test, and the returned reference
  // does not keep the window alive. Callers check window_ first where it may be gone.
  PZWebViewKit& kit() { return window_.lock()->kit(); }
  std::string evaluate(const std::string& script) {
    return kit().webViewController()->webview()->stringByEvaluatingJavaScriptFromString(script);
  }
  // The sign-in page is in the window with the bar its page calls set up.
  bool signInPageReady() {
    auto window = window_.lock();
    if (!window || !kit().webViewController() || !kit().navigationController()) return false;
    // The button and the title come from separate page calls, so both are required before the page
    // counts as ready.
    return kit().navigationController()->rightBarButton() != nullptr &&
           kit().navigationController()->navigationBar().title() == "授权登录";
  }
  void typeAndTapDone(const std::string& password) {
    // The password is placed inside a single-quoted script string, so it must contain no quote or
    // backslash. The closing 'typed' merely gives the script a plain text result.
    evaluate("document.getElementById('account').value='sample';document.getElementById('password').value='" + password +
             "';'typed'");
    kit().navigationController()->rightBarButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
  }
  // Asks the service whose token this is, independently of what the OAuth object stored. The
  // openid is searched for in the answer's text; a failed request or no match gives an empty
  // string.
  std::string openIdOfToken(const std::string& token) {
    auto me = URLConnection::sendSynchronousRequest(URLRequest(service_.address() + "oauth2.0/m_me?access_token=" + token));
    if (!me.ok()) return {};
    const std::string text(me->data.begin(), me->data.end());
    std::smatch match;
    return std::regex_search(text, match, std::regex("\"openid\":\"([0-9A-F]+)\"")) ? match[1].str() : std::string();
  }

  testsupport::ServiceProcess service_;
  RecordingSession session_;
  std::weak_ptr<PZWebWindow> window_;
  std::shared_ptr<Window> host_;
  std::unique_ptr<CorvathOAuth> oauth_;
};

TEST_F(WebSignInTest, ThePageSignsInThroughTheBarsDoneAndTheTokenArrivesAsTheWindowCloses) {
  ASSERT_TRUE(oauth_->authorizeWithCorvathAppAuthInSafari(false, {"get_user_info"}, Value(), oauth_.get()));
  ASSERT_FALSE(window_.expired());
  EXPECT_EQ(Window::keyWindow(), kit().window());
  ASSERT_TRUE(waitFor([&] { return signInPageReady(); })) << "the page names the bar and its button";
  const auto& done = kit().webViewController()->rightBarButtonItem();
  ASSERT_TRUE(done && done->systemItem());
  // The page asked for a button titled "完成", and the window turned that into the system's Done
  // item.
  EXPECT_EQ(*done->systemItem(), BarButtonSystemItemDone);
  EXPECT_EQ(kit().navigationController()->leftBarButton()->currentTitle(), "关闭");

  typeAndTapDone("map2024");
  ASSERT_TRUE(waitFor([&] { return !session_.heard.empty(); }));
  EXPECT_EQ(session_.heard, std::vector<std::string>{"didLogin"});
  ASSERT_TRUE(oauth_->accessToken());
  EXPECT_EQ(oauth_->openId().value_or(""), openIdOfToken(*oauth_->accessToken())) << "the service knows the token";
  EXPECT_TRUE(oauth_->isSessionValid());
  // expired() is tested first because kit() cannot be used once the window object is gone; a
  // window object that lives on without its window counts as closed too.
  ASSERT_TRUE(waitFor([&] { return window_.expired() || kit().window() == nullptr; }, 2)) << "the window goes";
  EXPECT_EQ(host_->frame().minX(), 0) << "and the host is back";
}

TEST_F(WebSignInTest, AWrongPasswordKeepsTheWindowAndCloseCancels) {
  // Taken before the attempt and compared at the end, so the check holds whether or not there was
  // a token to begin with.
  const auto tokenBefore = oauth_->accessToken();
  ASSERT_TRUE(oauth_->authorizeWithCorvathAppAuthInSafari(false, {"get_user_info"}, Value(), oauth_.get()));
  ASSERT_TRUE(waitFor([&] { return signInPageReady(); }));
  typeAndTapDone("wrong");
  ASSERT_TRUE(waitFor([&] {
    // The page must be ready again before the script runs. Until the error element exists, "||{}"
    // keeps the lookup from failing on null, and the wait goes on.
    return signInPageReady() && evaluate("(document.getElementById('error')||{}).textContent") == "帐号或密码不正确";
  }));
  EXPECT_TRUE(session_.heard.empty());
  EXPECT_NE(kit().window(), nullptr);

  kit().navigationController()->leftBarButton()->sendActionsForControlEvents(ControlEventTouchUpInside);  // "关闭"
  ASSERT_TRUE(waitFor([&] { return !session_.heard.empty(); }));
  // Exactly one callback: the wrong password must have added none of its own.
  EXPECT_EQ(session_.heard, std::vector<std::string>{"didNotLogin cancelled"})
      << "closed by the user, no load error: a cancel";
  EXPECT_EQ(oauth_->accessToken(), tokenBefore) << "no new session";
}

}  // namespace
