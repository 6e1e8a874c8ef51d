// The messenger share adapter over the real share SDK, end to end: the first share brings up the
// open platform's script (the shipped package), the sign-in object offers the SDK's script
// functions and registers our app id, the stand-in messenger reads the share from the SDK's
// pasteboard and answers on our scheme, and the adapter hears the return.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "app/urls/single_instance.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/oauth/corvath_oauth.hpp"
#include "openplatform/http/pz_api_tool.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image.hpp"
#include "share/kx_api_share_sdk.hpp"
#include "share/kx_sdk_manager.hpp"
#include "share/sdk/kx/kx_api_datastore.hpp"
#include "share/sdk/kx/kx_api_interface.hpp"
#include "share/sdk/kx/kx_api_log.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Responses are kept in arrival order and are not cleared between calls, so the first test checks
// the size after one return and looks at the back of the list after the second. Requests are
// ignored.
struct RecordingDelegate : KXApiInterfaceDelegate {
  std::vector<std::shared_ptr<KXBaseResp>> resps;
  void onReq(const std::shared_ptr<KXBaseReq>&) override {}
  void onResp(const std::shared_ptr<KXBaseResp>& resp) override { resps.push_back(resp); }
};

// The share manager, script bridge, datastore, log, settings and user defaults are process-wide,
// so both ends of each test reset them; otherwise an app id registered by one test would still be
// there in the next.
class KXShareSDKTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only returns from that helper. The wrapper stops this
    // function too, so nothing runs on a half-built partner set-up.
    ASSERT_NO_FATAL_FAILURE(partner_.setUp());
    partner_.routeSchemes({"mkx", "mkxapi"}, {KXSDKManager::hexReturnScheme()});
    platform::Sandbox::setRoot(home_ / "sandbox");
    platform::UserDefaults::resetStandardForTesting();
    // The script comes from the package folder the build passes in as a macro, so the bundle must
    // be there for the first share to bring up the platform.
    platform::Settings::shared().setOverrideForTesting(
        CorvathSdkBundle::kFolderSetting,
        (std::filesystem::path(VURN_OPENPLATFORM_PACKAGES) / "CorvathOpenApi_IOS_Bundle.bundle").string());
    KXApiDatastore::instance().resetForTesting();
    KXApiLogResetForTesting();
    writeSettings("answer");
  }
  // The manager outlives the test and holds the adapter, so the adapter is dropped before the
  // bridge and datastore are reset. The sandbox root goes back last, once nothing here needs the
  // temporary one.
  void TearDown() override {
    KXSDKManager::defaultManager().setShareSDK(nullptr);
    PZOSDKJSBridge::releaseShared();
    KXApiLogResetForTesting();
    KXApiDatastore::instance().resetForTesting();
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
  }
  // Only the behaviour word varies here; the address and the second value stay fixed for this
  // fixture.
  void writeSettings(const std::string& behaviour) { partner_.writeSettings("http://127.0.0.1:9/", "x", behaviour); }
  std::string partnerLog() const { return partner_.log(); }
  // Runs the share and waits for the messenger's answer on our scheme; its URL, or "".
  std::string shareAndWait(const std::function<void()>& share) {
    // Loop, list and listener are new for each call, so an answer to one share cannot be taken for
    // the answer to the next.
    platform::RunLoop loop;
    std::vector<std::string> returned;
    auto socketPath = singleInstanceSocketPath(partner_.runFolder().c_str());
    EXPECT_TRUE(socketPath.ok());
    // The listener must be in place before the share runs, or an answer could come back with
    // nobody on the socket. Its callback writes to the list above, which is declared earlier and
    // so outlives it.
    auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) {
      returned.push_back(url);
      return true;
    });
    EXPECT_TRUE(listener.ok());
    share();
    // The loop stops at the first URL or after 30 seconds. A timeout gives "" rather than a
    // failure here, so the caller has to check the result.
    loop.runUntil([&] { return !returned.empty(); }, 30);
    return returned.empty() ? "" : returned[0];
  }

  // Declared before the partner apps because their initialiser takes its path; members are built
  // in this order and destroyed in reverse.
  testsupport::TemporaryFolder home_;
  testsupport::PartnerApps partner_{home_.path()};
};

}  // namespace

TEST_F(KXShareSDKTest, ANewsItemAndAPlainTextReachTheMessengerAndTheAdapterHearsSuccess) {
  // The test keeps its own pointer beside the manager's, so it can ask the adapter for the last
  // send result afterwards.
  auto sdk = std::make_shared<KXApiShareSDK>();
  KXSDKManager& manager = KXSDKManager::defaultManager();
  manager.setShareSDK(sdk);
  EXPECT_TRUE(manager.isAvailable());
  int returns = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      GVMobileKXDidFinishSendingNotification, [&](const platform::Notification&) { ++returns; });

  auto thumb = platform::Image::withColor(platform::Color::rgba(0.2, 0.4, 0.8), {40, 40});
  // The messenger logs the thumbnail as a byte count, so the PNG's size is what the log line is
  // compared with: equal length shows the picture went over as PNG data of that size.
  const size_t pngSize = thumb->pngData()->size();
  // The title has Chinese characters and a space, and the link has '?' and '=', so the exact log
  // match below also shows that they survive the trip.
  const std::string answer = shareAndWait(
      [&] { manager.sendNewsWithTitle("合肥 站", "the station", thumb, "http://127.0.0.1/place?id=1"); });
  ASSERT_EQ(sdk->lastSendResult(), 0) << partnerLog();
  ASSERT_TRUE(sdk->openPlatform());
  // The plug-in registration made on the first share names the scheme the adapter listens on.
  EXPECT_EQ(KXApiDatastore::instance().appId, KXSDKManager::appId());
  EXPECT_EQ(KXApiDatastore::instance().scheme, KXSDKManager::hexReturnScheme());
  ASSERT_FALSE(answer.empty()) << partnerLog();
  EXPECT_NE(partnerLog().find("messenger: share KXApiNewsObject title=合肥 站 description=the station "
                              "url=http://127.0.0.1/place?id=1 thumbnail=" + std::to_string(pngSize)),
            std::string::npos)
      << partnerLog();
  ASSERT_TRUE(KXSDKManager::isReturnURL(answer)) << answer;
  RecordingDelegate delegate;
  ASSERT_TRUE(KXApiInterface::handleOpenURL(answer, &delegate)) << answer;
  // This has to be fatal, since the next line indexes the first element.
  ASSERT_EQ(delegate.resps.size(), 1u);
  EXPECT_EQ(delegate.resps[0]->result, "0");
  manager.handleBackFromKX();
  // The counter started before the share, so 1 covers the whole round trip: one notification, not
  // one for the URL and another for the return.
  EXPECT_EQ(returns, 1);

  // With no title, picture or link the share goes out as a text object, and its title, description
  // and url are logged empty. The '&' would cut the text short if it were taken for a separator.
  const std::string text = shareAndWait([&] { manager.sendNewsWithTitle(std::nullopt, "到了 & ok", nullptr, std::nullopt); });
  ASSERT_EQ(sdk->lastSendResult(), 0) << partnerLog();
  EXPECT_NE(partnerLog().find("messenger: share KXApiTextObject title= description= url= text=到了 & ok"), std::string::npos)
      << partnerLog();
  ASSERT_TRUE(KXSDKManager::isReturnURL(text)) << text;
  ASSERT_TRUE(KXApiInterface::handleOpenURL(text, &delegate));
  EXPECT_EQ(delegate.resps.back()->result, "0");
}

TEST_F(KXShareSDKTest, TheSignInObjectOffersTheSDKInformationAndRegistersIdsWithTheShareSDK) {
  KXApiShareSDK sdk;
  // The manager is handed over directly as session delegate, without installing this adapter in
  // it, so the test works on the sign-in object alone.
  sdk.createOpenPlatform("1101", &KXSDKManager::defaultManager());
  CorvathOAuth* oauth = sdk.openPlatform();
  ASSERT_TRUE(oauth);
  EXPECT_EQ(oauth->sessionDelegate(), &KXSDKManager::defaultManager());
  auto bridge = PZOSDKJSBridge::shareInstance();
  ASSERT_TRUE(bridge);
  auto info = platform::parseJSON(bridge->evaluateJavascript("String(window.nativeApi.getSDKInfo())"));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(*info, PzApiTool::SDKInfo());
  // The comparison above would also hold if both sides lacked the version, so its presence is
  // checked separately.
  EXPECT_FALSE((*info)["sdkv"].asString().empty());
  // The script reaches the sign-in object's other native objects, and heard our app id from it.
  for (const char* object : {"oauth", "openUi", "openApi", "log", "openapi", "sdk_reportUtils", "CorvathDataMgr"}) {
    // A name that was never injected gives "undefined" here.
    EXPECT_EQ(bridge->evaluateJavascript(std::string("typeof window.") + object), "object") << object;
  }
  EXPECT_EQ(bridge->evaluateJavascript("corvath.appId"), "1101");
  EXPECT_EQ(bridge->evaluateJavascript("String(window.openapi.getSystemOSVersion())"), "7");

  EXPECT_EQ(KXApiDatastore::instance().appId, "1101");
  // The scheme is the decimal id in hexadecimal, padded to eight digits after "KX": 1101 = 4*256 +
  // 4*16 + 13, so 44D.
  EXPECT_EQ(KXApiDatastore::instance().scheme, "KX0000044D");
  oauth->setOpenId("OPEN-1");
  EXPECT_EQ(KXApiDatastore::instance().openId, "OPEN-1");
  oauth->setOpenId(std::nullopt);  // a sign-out keeps the share SDK's last open id
  EXPECT_EQ(KXApiDatastore::instance().openId, "OPEN-1");

  // An id the converter refuses registers nothing; the messenger's own form is taken as it is.
  using platform::Value;
  EXPECT_FALSE(oauth->registKXAPIWithKXAppId(Value::dictionary({{"appid", Value("12ab")}})));
  EXPECT_FALSE(oauth->registKXAPIWithKXAppId(Value::dictionary()));
  // A false return alone would not show that the earlier registration survived both refusals.
  EXPECT_EQ(KXApiDatastore::instance().appId, "1101");
  EXPECT_TRUE(oauth->registKXAPIWithKXAppId(Value::dictionary({{"appid", Value("KX0000044E")}})));
  EXPECT_EQ(KXApiDatastore::instance().appId, "KX0000044E");
  // For this form id and scheme are the same string, whereas "1101" was stored as given and only
  // its scheme was converted.
  EXPECT_EQ(KXApiDatastore::instance().scheme, "KX0000044E");
}
