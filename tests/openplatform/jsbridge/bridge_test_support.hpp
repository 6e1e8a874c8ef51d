/*
 * Gives each test case a sandbox folder named after the test and two recording targets, then lets
 * the test start a bridge and register script objects whose methods run the targets' closures. A
 * test calls startBridge first and passes the result to offerObjects; from then on, what the
 * script asks of the native side is read from the targets' calls, and the answers set on them
 * decide what the script gets back. The sandbox root, the settings, the user defaults and the
 * shared bridge belong to the whole process, so TearDown puts them back for the next test.
 */
#pragma once
// The bridge tests' surroundings: a fresh sandbox and defaults, the build's SDK bundle (the
// shipped package and its certificate), and native objects that record what the script sends.
#include <gtest/gtest.h>

#include <filesystem>

#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "openplatform/jsbridge/send_cmd_script.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/jsupdate/js_update_manager.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace bridgetest {

// A native object: every call is recorded as "<method> <arguments as JSON>", and answers what
// `answers` holds for the method (null otherwise).
struct RecordingTarget {
  // Kept in call order, so back() is the latest call the script made.
  std::vector<std::string> calls;
  // Looked up at the time of the call, under the name without a colon, so a test may set or change
  // an answer after the objects are registered.
  std::map<std::string, platform::Value> answers;

  CorvathNativeMethod method(const std::string& name) {
    // The closure holds a plain pointer to this target, which must therefore outlive the bridge's
    // use of it; the fixture keeps both targets as members for that reason.
    return [this, name](const std::vector<platform::Value>& arguments) {
      platform::Value list = platform::Value::array();
      for (const auto& argument : arguments) list.push(argument);
      // A method without arguments is recorded with an empty list, as in "isRegistScheme []". If
      // the arguments cannot be written as JSON, the name and a blank remain.
      calls.push_back(name + " " + platform::writeJSON(list).valueOr(std::string()));
      const auto found = answers.find(name);
      return found == answers.end() ? platform::Value() : found->second;
    };
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(VURN_TEST_SANDBOX) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root_);
    platform::Sandbox::setRoot(root_);
    platform::UserDefaults::resetStandardForTesting();
    // Must be set before startBridge, because the tests expect the shipped package to be installed
    // by the time that returns.
    platform::Settings::shared().setOverrideForTesting(
        CorvathSdkBundle::kFolderSetting,
        (std::filesystem::path(VURN_OPENPLATFORM_PACKAGES) / "CorvathOpenApi_IOS_Bundle.bundle").string());
  }
  void TearDown() override {
    // The bridge goes first, while the sandbox and the settings it was started with are still in
    // place.
    PZOSDKJSBridge::releaseShared();
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::resetRoot();
  }

  // The manager and the web view stay in members so that a test can look at them beside the
  // bridge.
  std::shared_ptr<PZOSDKJSBridge> startBridge() {
    manager_ = std::make_shared<JsUpdateManager>();
    webView_ = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 480));
    return PZOSDKJSBridge::initializeWithUpdateManager(manager_, webView_, "file:///", {});
  }

  // The glue and the native objects, as the SDK's facade offers them.
  void offerObjects(PZOSDKJSBridge& bridge) {
    bridge.evaluateJavascript(std::string(send_cmd::scriptText()));
    auto oauth = std::make_shared<CorvathJSObject>();
    ASSERT_TRUE(oauth->transformNativeObj(oauthTarget_, "oauth"));
    for (const char* name : {"httpGet", "httpPost", "registKXAPIWithKXAppId", "httpJsResponseCallback"}) {
      // The first name carries a colon for its one argument, the second is what the script calls
      // and what gets recorded: "httpGet:" and "httpGet".
      ASSERT_TRUE(oauth->transformNativeMethod(std::string(name) + ":", name, CorvathJSTypeVoid, {CorvathJSTypeDictionary},
                                               oauthTarget_->method(name)));
    }
    // These return text because the script uses the answer: the one from convertAppIdJs ends up in
    // corvath.convertedAppId.
    for (const char* name : {"convertAppIdJs", "authorizeInappWithParams"}) {
      ASSERT_TRUE(oauth->transformNativeMethod(std::string(name) + ":", name, CorvathJSTypeString,
                                               {CorvathJSTypeDictionary}, oauthTarget_->method(name)));
    }
    ASSERT_TRUE(oauth->transformNativeMethod("authorizeInWebviewKitWithParams:", "authorizeInWebviewKitWithParams",
                                             CorvathJSTypeBool, {CorvathJSTypeDictionary},
                                             oauthTarget_->method("authorizeInWebviewKitWithParams")));
    ASSERT_TRUE(bridge.JSRunEnv()->registNativeObj(oauth));

    auto nativeApi = std::make_shared<CorvathJSObject>();
    ASSERT_TRUE(nativeApi->transformNativeObj(nativeApiTarget_, "nativeApi"));
    ASSERT_TRUE(nativeApi->transformNativeMethod("js_isRegistScheme", "isRegistScheme", CorvathJSTypeString, {},
                                                 nativeApiTarget_->method("isRegistScheme")));
    ASSERT_TRUE(nativeApi->transformNativeMethod("js_getKXScheme", "getKXScheme", CorvathJSTypeString, {},
                                                 nativeApiTarget_->method("getKXScheme")));
    ASSERT_TRUE(nativeApi->transformNativeMethod("js_openURL:", "openURL", CorvathJSTypeInt, {CorvathJSTypeString},
                                                 nativeApiTarget_->method("openURL")));
    ASSERT_TRUE(bridge.JSRunEnv()->registNativeObj(nativeApi));
  }

  std::filesystem::path root_;
  std::shared_ptr<JsUpdateManager> manager_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<RecordingTarget> oauthTarget_ = std::make_shared<RecordingTarget>();
  std::shared_ptr<RecordingTarget> nativeApiTarget_ = std::make_shared<RecordingTarget>();
};

}  // namespace bridgetest
