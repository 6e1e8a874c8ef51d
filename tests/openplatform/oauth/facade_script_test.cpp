// The facade with the SDK's script running (the shipped package in a hidden web view), as the
// first share to the messenger brings it up: the script chooses the sign-in path and drives it
// through the native objects the facade offers, the open API calls go from the facade through the
// script to the service and their answers reach the session delegate by callback name, and the
// script reaches the data manager's pasteboard copy.
#include "tests/openplatform/oauth/sign_in_fixture.hpp"

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "openplatform/oauth/pz_web_view_load_js.hpp"
#include "openplatform/jsbridge/send_cmd_script.hpp"
#include "openplatform/jsupdate/corvath_data_mgr.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/web/web_view.hpp"

using namespace signintest;
using platform::Value;

namespace {

class BridgeHost : public CorvathScriptHost {
 public:
  std::string evaluate(const std::string& script) override {
    auto bridge = PZOSDKJSBridge::shareInstance();
    return bridge ? bridge->evaluateJavascript(script) : std::string();
  }
  std::shared_ptr<CorvathJSRunEnv> rebuild() override {
    auto bridge = PZOSDKJSBridge::shareInstance();
    return bridge ? bridge->JSRunEnv() : nullptr;
  }
};

// Notes what the facade asks of the script without running it; a rebuild hands out the bridge's
// own run environment, so the facade registers in it for real.
class CountingHost : public CorvathScriptHost {
 public:
  explicit CountingHost(std::shared_ptr<PZOSDKJSBridge> bridge) : bridge_(std::move(bridge)) {}
  std::string evaluate(const std::string& script) override {
    scripts.push_back(script);
    return "";
  }
  std::shared_ptr<CorvathJSRunEnv> rebuild() override {
    ++rebuilds;
    scripts.push_back("(rebuilt)");
    return bridge_->JSRunEnv();
  }
  int rebuilds = 0;
  std::vector<std::string> scripts;

 private:
  std::shared_ptr<PZOSDKJSBridge> bridge_;
};

// A session delegate that takes some open API answers by name.
class ApiSession : public RecordingSession {
 public:
  std::set<std::string> takes = {"getUserInfoResponse:"};
  std::vector<std::pair<std::string, APIResponse>> answers;
  bool respondsToSelector(const std::string& selector) const override { return takes.count(selector) > 0; }
  void performSelector(const std::string& selector, const APIResponse& response) override {
    answers.emplace_back(selector, response);
  }
};

class FacadeScriptTest : public SignInTest {
 protected:
  void SetUp() override {
    SignInTest::SetUp();
    platform::Sandbox::setRoot(home_.path() / "sandbox");
    platform::UserDefaults::resetStandardForTesting();
    platform::Settings::shared().setOverrideForTesting(
        CorvathSdkBundle::kFolderSetting,
        (std::filesystem::path(VURN_OPENPLATFORM_PACKAGES) / "CorvathOpenApi_IOS_Bundle.bundle").string());
    platform::Settings::shared().setOverrideForTesting("OpenPlatformApiServer", service_.address());
    platform::Settings::shared().setOverrideForTesting(PZWebViewLoadJs::kSiteSetting, service_.address() + "social/");
    webView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 480));
    bridge_ = PZOSDKJSBridge::initializeWithUpdateManager(std::make_shared<JsUpdateManager>(), webView_, "file:///", {});
    ASSERT_TRUE(bridge_);
    bridge_->evaluateJavascript(std::string(send_cmd::scriptText()));
  }
  void TearDown() override {
    oauth_.reset();
    bridge_.reset();
    PZOSDKJSBridge::releaseShared();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
    SignInTest::TearDown();
  }

  CorvathOAuth& startFacade(CorvathSessionDelegate* session) {
    CorvathOAuth::Seams seams{.script = std::make_shared<BridgeHost>(), .api = nullptr, .secretStore = secrets_, .shareSDK = nullptr};
    oauth_ = std::make_unique<CorvathOAuth>(kAppId, session, seams);
    EXPECT_TRUE(oauth_->jsRegister(*bridge_->JSRunEnv()));
    oauth_->logout(nullptr);
    return *oauth_;
  }

  std::string script(const std::string& text) { return bridge_->evaluateJavascript(text); }

  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<PZOSDKJSBridge> bridge_;
  std::unique_ptr<CorvathOAuth> oauth_;
};

}  // namespace

TEST_F(FacadeScriptTest, TheScriptSignsInThroughTheMessengerAndTheOpenApiAnswersTheDelegateByName) {
  installPartner({"mkxopensdkssologin", "mkx"}, "answer");
  ApiSession session;
  CorvathOAuth& oauth = startFacade(&session);
  EXPECT_EQ(script("corvath.appId"), kAppId) << "the init call follows the registration";

  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  ASSERT_TRUE(OpenApi::isAwaitingAnswer()) << "the script's request is the one awaited";
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); })) << partnerLog();
  EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
  ASSERT_TRUE(oauth.isSessionValid());
  EXPECT_EQ(openIdOfToken(*oauth.accessToken()), oauth.openId().value_or("-"));
  EXPECT_EQ(CorvathSessionStore(kAppId, secrets_).accessToken(), oauth.accessToken());
  // The script holds the session too (told after the native answer returned).
  loop().runFor(0.2);
  EXPECT_EQ(script("corvath.oauth.accessToken"), *oauth.accessToken());
  EXPECT_EQ(script("corvath.oauth.openId"), *oauth.openId());
  // The app's answer again: refused.
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(returned[0]));

  // The app's encrypted token went to the social-space site's storage, under open id and app id.
  const std::string encrypted = CorvathApiUtil::md5("enc:" + *oauth.accessToken() + ":" + *oauth.openId());
  ASSERT_EQ(oauth.encryToken(), std::optional<std::string>(encrypted));
  auto site = PZWebViewLoadJs::getInstance()->webView();
  ASSERT_TRUE(site);
  const std::string read = "String(window.localStorage.getItem('" + *oauth.openId() + "_" + kAppId + "'))";
  ASSERT_TRUE(loop().runUntil([&] { return site->stringByEvaluatingJavaScriptFromString(read) == encrypted; }, 20))
      << site->currentURL() << " holds " << site->stringByEvaluatingJavaScriptFromString(read);
  EXPECT_EQ(site->currentURL(), service_.address() + "social/");
  EXPECT_FALSE(site->superview());

  // An open API call: facade, script, the service, and back by its callback name.
  ASSERT_TRUE(oauth.getUserInfo());
  ASSERT_TRUE(waitFor([&] { return !session.answers.empty(); }));
  EXPECT_EQ(session.answers[0].first, "getUserInfoResponse:");
  EXPECT_EQ(session.answers[0].second.retCode, 0) << session.answers[0].second.message;
  EXPECT_TRUE(session.answers[0].second.jsonResponse["nickname"].isString()) << session.answers[0].second.message;
  EXPECT_EQ(oauth.openApi().runningRequests(), 0u);

  // A call whose callback the delegate does not take ends without a word to it.
  ASSERT_TRUE(oauth.getListAlbum());
  ASSERT_TRUE(waitFor([&] { return oauth.openApi().runningRequests() == 0; }));
  loop().runFor(0.2);
  EXPECT_EQ(session.answers.size(), 1u);
}

// Every tenth sign-in through the script (the 11th, 21st ...) first starts the script afresh: the
// facade registers in the new environment and makes the init call before it asks for the sign-in.
TEST_F(FacadeScriptTest, TheEleventhAndTwentyFirstScriptSignInsStartTheScriptAfresh) {
  auto host = std::make_shared<CountingHost>(bridge_);
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, {.script = host, .api = nullptr, .secretStore = secrets_, .shareSDK = nullptr});
  CorvathOAuth::resetScriptSignInsForTesting();
  std::vector<int> rebuiltAt;
  for (int call = 1; call <= 25; ++call) {
    const int before = host->rebuilds;
    host->scripts.clear();
    ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
    if (host->rebuilds == before) continue;
    rebuiltAt.push_back(call);
    const std::vector<std::string> expected = {"(rebuilt)", "corvath.tauth.init('" + std::string(kAppId) + "');",
                                               "corvath.tauth.login('get_user_info')"};
    EXPECT_EQ(host->scripts, expected) << "call " << call;
  }
  EXPECT_EQ(rebuiltAt, (std::vector<int>{11, 21}));
  EXPECT_EQ(script("typeof oauth"), "object") << "the facade registered its objects in the new environment";
  CorvathOAuth::resetScriptSignInsForTesting();
}

TEST_F(FacadeScriptTest, WithNoAppInstalledTheScriptOpensTheInAppPageAndTheWatchEndsWithIt) {
  installPartner({}, "answer");
  auto window = std::make_shared<WalkingWindow>(false);
  setCorvathWebWindowFactory([window] { return window; });
  ApiSession session;
  CorvathOAuth& oauth = startFacade(&session);
  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  EXPECT_FALSE(OpenApi::isAwaitingAnswer());
  ASSERT_FALSE(window->loaded.empty());
  EXPECT_NE(window->loaded[0].find("oauth2.0/m_authorize?"), std::string::npos) << window->loaded[0];
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
  EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
  EXPECT_FALSE(oauth.isWatchingNetwork());
  EXPECT_TRUE(oauth.isSessionValid());
}

TEST_F(FacadeScriptTest, TheScriptCopiesAKeptObjectToThePasteboardAsAKeyedArchive) {
  ApiSession session;
  startFacade(&session);
  const Value kept = Value::dictionary({{"previewimagedata", Value(platform::Data{1, 2, 3})}});
  auto key = CorvathDataMgr::getInstance().addObjectInDataMgr(kept);
  ASSERT_TRUE(key);
  const std::string type = script("String(window.CorvathDataMgr.addObjectInPastboard('" + *key + "'))");
  EXPECT_EQ(type, "com.corvath.kxapi.data" + *key);
  auto data = platform::Pasteboard::generalPasteboard()->dataForPasteboardType(type);
  ASSERT_TRUE(data);
  auto decoded = platform::unarchiveObjectWithData(*data, {});
  ASSERT_TRUE(decoded.ok()) << decoded.error().description;
  EXPECT_EQ(*decoded, kept);
  EXPECT_GT(std::stoll(script("String(window.CorvathDataMgr.objSize('" + *key + "'))")), 0);
  // A key holding nothing answers no type and writes nothing.
  EXPECT_EQ(script("String(window.CorvathDataMgr.addObjectInPastboard('NSDictionary_99'))"), "(null)");
  EXPECT_EQ(script("String(window.CorvathDataMgr.removeKeyFromDataMgr('" + *key + "'))"), "true");
  EXPECT_EQ(script("String(window.CorvathDataMgr.addObjectInPastboard('" + *key + "'))"), "(null)");
}
