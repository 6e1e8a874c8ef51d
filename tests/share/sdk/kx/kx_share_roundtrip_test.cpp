// A share to the stand-in messenger, end to end: the request goes through the open platform's
// script (the shipped package in the real bridge) and the script-callable functions, the
// messenger program reads it with its thumbnail from the SDK's pasteboard and answers on our
// scheme, and the answer comes back to the delegate as a response record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "app/urls/single_instance.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "openplatform/jsbridge/send_cmd_script.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/pasteboard.hpp"
#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api.hpp"
#include "share/sdk/kx/kx_api_datastore.hpp"
#include "share/sdk/kx/kx_api_interface.hpp"
#include "share/sdk/kx/kx_api_log.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// The scheme plays both ends: the partner fixture routes it back to the test, and the SDK gives it
// to the messenger as the one to answer on.
constexpr const char* kOurScheme = "kxtest1101";

// Keeps the response records in order of arrival so that they can be checked after the call.
// Requests are dropped, as these tests look at answers only.
struct RecordingDelegate : KXApiInterfaceDelegate {
  std::vector<std::shared_ptr<KXBaseResp>> resps;
  void onReq(const std::shared_ptr<KXBaseReq>&) override {}
  void onResp(const std::shared_ptr<KXBaseResp>& resp) override { resps.push_back(resp); }
};

// Sets up the whole path of a share in one process, with the messenger as the outside end. The
// bridge, datastore, settings and sandbox are shared by the process, so SetUp starts them afresh
// and TearDown puts them back, or one test would see the other's state.
class KXShareRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT inside a helper leaves only the helper. This wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(partner_.setUp());
    partner_.routeSchemes({"mkxapi"}, {kOurScheme});
    platform::Sandbox::setRoot(home_ / "sandbox");
    platform::UserDefaults::resetStandardForTesting();
    // Points the update manager at the shipped script package, and is set before the manager is
    // made.
    platform::Settings::shared().setOverrideForTesting(
        CorvathSdkBundle::kFolderSetting,
        (std::filesystem::path(VURN_OPENPLATFORM_PACKAGES) / "CorvathOpenApi_IOS_Bundle.bundle").string());
    KXApiDatastore::instance().resetForTesting();
    KXApiLogResetForTesting();

    manager_ = std::make_shared<JsUpdateManager>();
    webView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 480));
    // The bridge needs both the manager and the web view. The functions can be registered only on
    // the script environment of a finished bridge, so the order of these steps matters.
    auto bridge = PZOSDKJSBridge::initializeWithUpdateManager(manager_, webView_, "file:///", {});
    ASSERT_TRUE(bridge);
    bridge->evaluateJavascript(std::string(send_cmd::scriptText()));
    ASSERT_TRUE(JSKXApi::registerWith(*bridge->JSRunEnv()));
    KXApi::registerKXConnectAppId("1101");
    KXApiDatastore::instance().scheme = kOurScheme;  // as the plug-in registration leaves it
  }
  void TearDown() override {
    // The shared bridge goes first, while the settings and the sandbox it was started with are
    // still in place.
    PZOSDKJSBridge::releaseShared();
    KXApiLogResetForTesting();
    KXApiDatastore::instance().resetForTesting();
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
  }
  // The behaviour alone differs between the tests: "answer" lets the share succeed and "cancel"
  // has the messenger report a cancellation.
  void writeSettings(const std::string& behaviour) { partner_.writeSettings("http://127.0.0.1:9/", "x", behaviour); }
  std::string partnerLog() const { return partner_.log(); }
  // Shares the object and waits for the messenger's answer on our scheme; its URL, or "".
  std::string shareAndWait(std::shared_ptr<KXApiObject> object, int* code) {
    // The listener's callback refers to the loop and the list, so both are declared before it and
    // outlive it.
    platform::RunLoop loop;
    std::vector<std::string> returned;
    auto socketPath = singleInstanceSocketPath(partner_.runFolder().c_str());
    EXPECT_TRUE(socketPath.ok());
    // Listens before the request is sent, because the answer comes from another program and may
    // arrive at once.
    auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) {
      returned.push_back(url);
      return true;
    });
    EXPECT_TRUE(listener.ok());
    *code = KXApiInterface::sendReq(SendMessageToKXReq::reqWithContent(std::move(object)));
    // A refused request never reaches the messenger, so waiting for an answer would only use up
    // the time limit.
    if (*code != 0) return "";
    // Returns at the first answer or at the limit. A missing answer therefore gives "" and a
    // failed check, not a test that hangs.
    loop.runUntil([&] { return !returned.empty(); }, 30);
    return returned.empty() ? "" : returned[0];
  }

  // partner_ is built from this folder's path, so the folder must stay declared before it. It is
  // then also removed after it.
  testsupport::TemporaryFolder home_;
  testsupport::PartnerApps partner_{home_.path()};
  std::shared_ptr<JsUpdateManager> manager_;
  std::shared_ptr<platform::WebView> webView_;
};

}  // namespace

// The title, with Chinese letters and a space, and the text with an ampersand would be damaged by
// any step that failed to encode them for the URL or the script.
TEST_F(KXShareRoundTripTest, ANewsItemAndAPlainTextReachTheMessengerAndItsAnswerComesBack) {
  writeSettings("answer");
  const platform::Data thumbnail(2048, 0x5A);
  // No check expects this value, so a code that was never set cannot pass for a result.
  int code = -99;
  const std::string answer = shareAndWait(
      KXApiNewsObject::objectWithURL("http://127.0.0.1/place?id=1", "合肥 站", "the station", thumbnail), &code);
  ASSERT_EQ(code, 0) << partnerLog();
  ASSERT_FALSE(answer.empty()) << partnerLog();
  // Searching from position 0 and finding the text there is a test for the beginning; further
  // parameters may follow.
  EXPECT_EQ(answer.rfind(std::string(kOurScheme) + "://response_from_kx?error=0", 0), 0u) << answer;
  const std::string log = partnerLog();
  EXPECT_NE(log.find("messenger: share KXApiNewsObject title=合肥 站 description=the station "
                     "url=http://127.0.0.1/place?id=1 thumbnail=2048"),
            std::string::npos)
      << log;
  RecordingDelegate delegate;
  // Hands the answer to the SDK as the application would on being opened with it.
  EXPECT_TRUE(KXApiInterface::handleOpenURL(answer, &delegate));
  ASSERT_EQ(delegate.resps.size(), 1u);
  EXPECT_EQ(delegate.resps[0]->result, "0");
  EXPECT_EQ(delegate.resps[0]->errorDescription, "sent");

  // Unencoded, the & would end the text's value in the query and " ok" would be lost.
  std::string text = shareAndWait(KXApiTextObject::objectWithText("到了 & ok"), &code);
  ASSERT_EQ(code, 0) << partnerLog();
  EXPECT_NE(partnerLog().find("messenger: share KXApiTextObject title= description= url= text=到了 & ok"), std::string::npos)
      << partnerLog();
  EXPECT_TRUE(KXApiInterface::handleOpenURL(text, &delegate));
  EXPECT_EQ(delegate.resps.back()->result, "0");
}

// Two failures at different points. A cancelled share was sent, so the code is 0 and the outcome
// is in the answer; the oversized thumbnail already shows in the code.
TEST_F(KXShareRoundTripTest, ACancelledShareAnswersMinusFourAndAnOversizedThumbnailIsRefusedBeforeSending) {
  writeSettings("cancel");
  int code = -99;
  const std::string answer =
      shareAndWait(KXApiNewsObject::objectWithURL("http://127.0.0.1/p", "t", "d", platform::Data(10, 1)), &code);
  ASSERT_EQ(code, 0);
  RecordingDelegate delegate;
  ASSERT_TRUE(KXApiInterface::handleOpenURL(answer, &delegate)) << answer;
  EXPECT_EQ(delegate.resps[0]->result, "-4");
  EXPECT_EQ(delegate.resps[0]->errorDescription, "the user cancelled");

  // A thumbnail past 1 MiB fails the message check in the script: nothing is opened.
  const std::string before = partnerLog();
  const std::string none =
      shareAndWait(KXApiNewsObject::objectWithURL("http://127.0.0.1/p", "t", "d", platform::Data(1048577, 1)), &code);
  EXPECT_EQ(code, -2);
  EXPECT_EQ(none, "");
  // An unchanged messenger log shows that the refusal came before anything left the SDK.
  EXPECT_EQ(partnerLog(), before);
  std::ifstream in(platform::Sandbox::documentsDirectory() / "KXApi.log");
  const std::string sdkLog((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(sdkLog.find("param error: preview image data is too big"), std::string::npos);
}

// The functions take no message of their own but work on the current one, so the test changes the
// image object in place between calls.
TEST_F(KXShareRoundTripTest, ScriptFunctionsWorkOnTheCurrentMessage) {
  auto image = std::make_shared<KXApiImageObject>();
  // Both parts lie exactly on their limits, 5242880 bytes for the data and 1048576 for the
  // preview. One byte more on either turns the answer to NO.
  image->data = platform::Data(5242880, 1);
  image->previewImageData = platform::Data(1048576, 2);
  JSKXApi::setCurrentMessageForTesting(KXApiMessage::messageWithObject(image));
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("img"), "YES");
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("file"), "YES");
  image->data->push_back(0);
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("img"), "NO");
  // Takes the data back to its limit, so the next NO can come from the preview alone.
  image->data->pop_back();
  image->previewImageData->push_back(0);
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("img"), "NO");
  // The preview is still one byte too long here, so an unknown kind is not measured at all.
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("other"), "YES");
  image->data.reset();
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("file"), "NO");

  auto url = KXApiURLObject::objectWithURL("http://127.0.0.1/a");
  JSKXApi::setCurrentMessageForTesting(KXApiMessage::messageWithObject(url));
  EXPECT_EQ(JSKXApi::js_isLargeDataLengthLegal("url"), "YES");
  EXPECT_EQ(JSKXApi::js_resendUrlObjectSyncShare(), 123);  // no preview URL
  url->previewImageURL = "http://127.0.0.1:9/p.png";
  url->previewImageData = platform::Data{1};
  EXPECT_EQ(JSKXApi::js_resendUrlObjectSyncShare(), 123);  // already has its preview

  // Text that is no URL gives 5, while a well-formed URL that nothing can open gives -1.
  EXPECT_EQ(JSKXApi::js_openURL("no url at all"), 5);
  EXPECT_EQ(JSKXApi::js_openURL("nohandlerkx://x"), -1);
  EXPECT_EQ(JSKXApi::js_isRegistScheme(), "YES");
  EXPECT_EQ(JSKXApi::js_getKXScheme(), kOurScheme);
  EXPECT_TRUE(JSKXApi::isPureInt(" -12"));
  EXPECT_FALSE(JSKXApi::isPureInt("12a"));
  // Digits alone are not enough: twenty nines do not fit into 64 bits, so the number is refused
  // instead of being cut.
  EXPECT_FALSE(JSKXApi::isPureInt("99999999999999999999"));

  // The script reaches the functions by their script names.
  auto bridge = PZOSDKJSBridge::shareInstance();
  EXPECT_EQ(bridge->evaluateJavascript("corvath.nativeText(window.nativeApi.isRegistScheme())"), "YES");
  EXPECT_EQ(bridge->evaluateJavascript("String(window.nativeApi.isLargeDataLengthLegal('url'))"), "YES");

  // The script's answer to a share is read as the number it begins with.
  const struct {
    const char* answer;
    int read;
  } answers[] = {{"7", 7}, {" -4 (cancelled)", -4}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
  for (const auto& a : answers) {
    // Puts a fixed answer in place of the script's share function, so just the reading of the
    // answer is tested. The text is pasted between single quotes and must not hold one itself.
    bridge->evaluateJavascript(std::string("corvath.share.shareMessageToKX = function () { return '") + a.answer + "'; }");
    EXPECT_EQ(JSKXApi::js_sendMessageToKX(KXApiMessage::messageWithObject(url)), a.read) << a.answer;
  }
}
