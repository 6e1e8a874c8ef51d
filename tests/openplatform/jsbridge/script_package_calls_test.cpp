// The shipped script package in the hidden web view: the native side's fixed calls and what the
// package answers and asks of the native objects.
#include <gtest/gtest.h>

#include "openplatform/jsupdate/corvath_data_mgr.hpp"
#include "platform/foundation/json.hpp"
#include "tests/openplatform/jsbridge/bridge_test_support.hpp"

namespace {

using bridgetest::BridgeTest;

// One bridge runs through the whole test and later steps rest on earlier ones: the app id from
// authorizeInit and the open id from setAccessToken both turn up in the last expectation.
TEST_F(BridgeTest, ShippedPackageInstallsAndAnswersTheFixedCalls) {
  auto bridge = startBridge();
  ASSERT_TRUE(bridge);
  EXPECT_EQ(PZOSDKJSBridge::shareInstance(), bridge);
  EXPECT_EQ(manager_->versionController().latestVersion(), "1");
  offerObjects(*bridge);

  // Set before authorizeInit, because the script asks for the converted id during that call. It
  // then registers with the plain id, 1101, and only keeps the converted one.
  oauthTarget_->answers["convertAppIdJs"] = "kx1101";
  bridge->authorizeInit("1101");
  EXPECT_EQ(oauthTarget_->calls, (std::vector<std::string>{"convertAppIdJs [{\"appid\":\"1101\"}]",
                                                           "registKXAPIWithKXAppId [{\"appid\":\"1101\"}]"}));
  EXPECT_EQ(bridge->evaluateJavascript("corvath.convertedAppId"), "kx1101");

  // Sign-in: the messenger is not installed, so the web window's path is taken.
  nativeApiTarget_->answers["isRegistScheme"] = "NO";
  // The native true comes back from the script as the text YES, and the list of permissions
  // reaches the native method as one string joined by commas.
  oauthTarget_->answers["authorizeInWebviewKitWithParams"] = true;
  EXPECT_EQ(bridge->authorizeWithPermissions({"get_user_info", "add_share"}), "YES");
  EXPECT_EQ(oauthTarget_->calls.back(),
            "authorizeInWebviewKitWithParams [{\"appid\":\"1101\",\"permission\":\"get_user_info,add_share\"}]");

  // The return URL of a sign-in, URL-encoded.
  EXPECT_EQ(bridge->authorizeHandleURL("corvath1101%3A%2F%2Fauth%3Faccess_token%3DT0K%26openid%3DOP%26expires_in%3D60"),
            "YES");
  EXPECT_EQ(bridge->evaluateJavascript("corvath.oauth.accessToken"), "T0K");
  EXPECT_EQ(bridge->evaluateJavascript("corvath.oauth.openId"), "OP");
  // The date is in milliseconds since 1970. A value left in seconds, about 1.7e9, or the bare 60
  // from the URL would fall below the bound.
  EXPECT_GT(std::stod(bridge->evaluateJavascript("corvath.oauth.expirationDate")), 1.6e12);
  EXPECT_EQ(bridge->authorizeHandleURL("corvath1101%3A%2F%2Fauth%3Ferror%3D1"), "NO");
  // The last escape is cut short, so the text cannot be decoded; the caller still gets NO, as for
  // a sign-in that ended in an error.
  EXPECT_EQ(bridge->authorizeHandleURL("%E0%A4%A"), "NO");

  // The quotes, the apostrophe and the line break would end or break a script string if they were
  // pasted in unescaped; reading the token back shows that it arrives whole.
  bridge->setAccessToken("it's \"quoted\"\n", "open-2", 1700000000000.0);
  EXPECT_EQ(bridge->evaluateJavascript("corvath.oauth.accessToken"), "it's \"quoted\"\n");
  EXPECT_EQ(bridge->evaluateJavascript("corvath.oauth.expirationDate"), "1700000000000");
  // The script may also change the token itself, and the API call below has to send this newer
  // one.
  bridge->evaluateJavascript("corvath.oauth.accessToken = 'T2';");
  EXPECT_EQ(bridge->evaluateJavascript("corvath.oauth.accessToken"), "T2");

  // An open API call: its callback name, then the answer by that name.
  EXPECT_TRUE(bridge->jsCall("getUserInfo", "corvath.info", "cb1"));
  ASSERT_FALSE(oauthTarget_->calls.empty());
  // Cutting off "httpGet " leaves the JSON list of arguments, so element 0 is the dictionary the
  // script sent.
  auto sent = platform::parseJSON(oauthTarget_->calls.back().substr(std::string("httpGet ").size()));
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(sent.value()[0]["callback"].asString(), "cb1");
  EXPECT_EQ(sent.value()[0]["access_token"].asString(), "T2");
  // The script remembers which call a callback name belongs to: cb1 was given to getUserInfo, so
  // the native side hears the path user/get_user_info.
  EXPECT_EQ(bridge->evaluateJavascript("corvath.result.httpResponse('cb1', 'cb1')"), "YES");
  EXPECT_EQ(oauthTarget_->calls.back(),
            "httpJsResponseCallback [{\"callback\":\"cb1\",\"path\":\"user/get_user_info\"}]");
  // Tells whether the latest response belonged to getUserInfo: true after cb1, and false once cb2
  // has answered listAlbum.
  EXPECT_EQ(bridge->JSuserGetUserInfo(), "true");
  EXPECT_TRUE(bridge->jsCall("listAlbum", "corvath.marfo", "cb2"));
  bridge->evaluateJavascript("corvath.result.httpResponse('cb2', 'cb2')");
  EXPECT_EQ(bridge->JSuserGetUserInfo(), "false");
  EXPECT_FALSE(bridge->jsCall("noSuchCall", "corvath.info", "cb3"));  // the script throws: a refusal

  // An ordinary page may load, while a URL with the bridge's own scheme gets false.
  EXPECT_EQ(bridge->evaluateJavascript("appUtils.nativeWebViewCallback('http://127.0.0.1/page')"), "true");
  EXPECT_EQ(bridge->evaluateJavascript("appUtils.nativeWebViewCallback('corvathjsbridge://oauth/x')"), "false");
  EXPECT_EQ(bridge->nativeNetworkChanged("kPZOSDKReachbleViaWifi"), "kPZOSDKReachbleViaWifi");
  EXPECT_EQ(bridge->JSgetUserInfo(), "{\"openid\":\"open-2\",\"appid\":\"1101\"}");
}

// The same message is shared again and again with one thing changed at a time, so the order of the
// steps matters: each starts from what the previous one left in the message and in the answers.
TEST_F(BridgeTest, ShareRecordReachesTheScriptAndItsAnswerIsTheResultCode) {
  auto bridge = startBridge();
  ASSERT_TRUE(bridge);
  offerObjects(*bridge);
  nativeApiTarget_->answers["getKXScheme"] = "kxapi";
  // The script turns the result of openURL into its own code: 0 stays "0", and the -1 set further
  // down becomes "-3".
  nativeApiTarget_->answers["openURL"] = 0;

  PZOSDKShareMessage message;
  message.kind = PZOSDKShareObjectKind::URL;
  message.objectClassName = "KXApiURLObject";
  message.title = "合肥 & more";
  message.url = "http://127.0.0.1/place?id=1";
  message.previewImageURL = "http://127.0.0.1/p.png";
  EXPECT_EQ(bridge->shareMessageToKX(message), "0");
  ASSERT_FALSE(nativeApiTarget_->calls.empty());
  const std::string opened = nativeApiTarget_->calls.back();
  // The title is percent-encoded as UTF-8: the two Chinese characters take three bytes each, the
  // blank becomes %20, and the ampersand becomes %26 so that it does not end the parameter.
  EXPECT_NE(opened.find("mkxapi://share/to_fri?title=%E5%90%88%E8%82%A5%20%26%20more"), std::string::npos) << opened;
  EXPECT_NE(opened.find("url=http%3A%2F%2F127.0.0.1%2Fplace%3Fid%3D1"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("data_key"), std::string::npos);  // no image data, nothing stored

  // Image data are kept in the data manager, and the script gets their key.
  message.previewImageData = platform::Data{1, 2, 3};
  EXPECT_EQ(bridge->shareMessageToKX(message), "0");
  const std::string withData = nativeApiTarget_->calls.back();
  const size_t at = withData.find("data_key=");
  ASSERT_NE(at, std::string::npos) << withData;
  // Nine is the length of "data_key="; the key runs up to the next parameter or to the quote that
  // closes the JSON string.
  const std::string key = withData.substr(at + 9, withData.find_first_of("&\"", at) - at - 9);
  const auto stored = CorvathDataMgr::getInstance().objByKey(key);
  ASSERT_TRUE(stored) << key;
  EXPECT_EQ((*stored)["previewimagedata"].asData(), (platform::Data{1, 2, 3}));
  // A field without data is left out of the stored dictionary, not stored empty.
  EXPECT_FALSE(stored->contains("file_data"));
  message.previewImageData.reset();

  // The messenger does not open: the script's code comes back as text.
  nativeApiTarget_->answers["openURL"] = -1;
  EXPECT_EQ(bridge->shareMessageToKX(message), "-3");
  // An incomplete message.
  message.url.clear();
  // openURL still answers -1 here, so getting -2 and not -3 shows that the missing URL decides the
  // result.
  EXPECT_EQ(bridge->shareMessageToKX(message), "-2");

  // Non-exact requests are not shared and call no script.
  const size_t before = nativeApiTarget_->calls.size();
  EXPECT_EQ(bridge->shareToKX(PZOSDKShareRequest{false, message}), "-1");
  EXPECT_EQ(nativeApiTarget_->calls.size(), before);
}

// shareRecord is static and needs no bridge, so the record is checked here without a script or a
// web view.
TEST(ShareRecordTest, FieldsFollowTheShareObjectsKind) {
  PZOSDKShareMessage url;
  url.kind = PZOSDKShareObjectKind::URL;
  url.messageType = 7;
  url.url = "http://a/b";
  url.previewImageURL = "http://a/p.png";
  url.flashURL = "http://a/f.swf";
  // This is the largest unsigned 64-bit number. The record carries it as text because neither a
  // signed 64-bit integer nor a double can hold it exactly.
  url.cflag = 18446744073709551615ull;
  platform::Value record = PZOSDKJSBridge::shareRecord(url);
  EXPECT_EQ(record["object_imageUrl"].asString(), "http://a/p.png");
  EXPECT_EQ(record["isUrlObject"].asString(), "YES");
  EXPECT_EQ(record["flash_url"].asString(), "http://a/f.swf");
  EXPECT_EQ(record["shareType"].asInt(), 1);
  EXPECT_EQ(record["cflag"].asString(), "18446744073709551615");
  // A list of images takes the place of the preview URL and is joined by commas; without either,
  // the field is empty text.
  url.imageURLs = {"http://a/1.png", "http://a/2.png"};
  EXPECT_EQ(PZOSDKJSBridge::shareRecord(url)["object_imageUrl"].asString(), "http://a/1.png,http://a/2.png");
  url.imageURLs.clear();
  url.previewImageURL.clear();
  EXPECT_EQ(PZOSDKJSBridge::shareRecord(url)["object_imageUrl"].asString(), "");

  PZOSDKShareMessage text;
  text.kind = PZOSDKShareObjectKind::Text;
  text.text = "hello";
  // A URL set on a text message must not leak into the record: object_targetUrl stays empty below.
  text.url = "ignored";
  record = PZOSDKJSBridge::shareRecord(text);
  EXPECT_EQ(record["text_data"].asString(), "hello");
  EXPECT_EQ(record["object_targetUrl"].asString(), "");
  EXPECT_EQ(record["isUrlObject"].asString(), "NO");
  EXPECT_EQ(record["shareType"].asInt(), 0);
  EXPECT_EQ(record["platform"].asString(), "ios");
}

TEST(CorvathDataMgrTest, KeysPerClassStayUniqueAndUnarchivableValuesGetNone) {
  CorvathDataMgr& manager = CorvathDataMgr::getInstance();
  const auto first = manager.addObjectInDataMgr(platform::Value::dictionary({{"a", 1}}));
  const auto second = manager.addObjectInDataMgr(platform::Value::dictionary({{"b", 2}}));
  EXPECT_EQ(first, "NSDictionary_0");
  EXPECT_EQ(second, "NSDictionary_1");
  // A null value cannot be archived, so no key is handed out and the caller has to check for that.
  EXPECT_FALSE(manager.addObjectInDataMgr(platform::Value()));
  EXPECT_GT(manager.objSize(*first), 0u);
  EXPECT_TRUE(manager.removeKeyFromDataMgr(*first));
  // One key is held, so the count would give NSDictionary_1 again: the next free number is taken.
  EXPECT_EQ(manager.addObjectInDataMgr(platform::Value::dictionary({{"c", 3}})), "NSDictionary_2");
  // The value stored second is still under its key: the third one did not overwrite it.
  EXPECT_EQ(manager.objByKey("NSDictionary_1").value()["b"].asInt(), 2);
  // Malformed or unknown keys are ordinary misses: a key without a class name finds nothing, one
  // without an underscore removes nothing, and an unused number has size 0.
  EXPECT_FALSE(manager.objByKey("_0"));
  EXPECT_FALSE(manager.removeKeyFromDataMgr("nounderscore"));
  EXPECT_EQ(manager.objSize("NSDictionary_9"), 0u);
}

}  // namespace
