// The facade: the message check, plug-in registration, probes and opening the messenger, the
// Base64 and online-status helpers, and the log's size bound.
#include <gtest/gtest.h>

#include "openplatform/jsbridge/pzosdk_js_bridge.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/settings.hpp"
#include "share/sdk/kx/js_kx_api.hpp"
#include "share/sdk/kx/kx_api.hpp"
#include "share/sdk/kx/kx_open_api_utility.hpp"
#include "tests/share/sdk/kx/kx_test_support.hpp"

using kxtest::KXTest;

namespace {

std::shared_ptr<KXApiMessage> urlMessage(size_t title, size_t description, size_t preview, size_t url) {
  auto object = KXApiURLObject::objectWithURL("http://" + std::string(url - 7, 'a'), std::string(title, 't'),
                                              std::string(description, 'd'),
                                              preview ? std::optional(platform::Data(preview, 1)) : std::nullopt, 0);
  return KXApiMessage::messageWithObject(object);
}

}  // namespace

// The table sits right on the limits. The first row has 128, 512, 1048576 and 512 together and
// passes; the rows after it go one past a limit or leave a part out, so a limit moved by one shows
// up as a failing row. The reason for a refusal is visible in the log alone, as the check itself
// returns just a bool.
TEST_F(KXTest, TheMessageCheckStopsAtTheFirstFailingRuleAndLogsIt) {
  struct Case {
    std::shared_ptr<KXApiMessage> message;
    bool passes;
    std::string log;
  };
  const std::vector<Case> cases = {
      {urlMessage(128, 512, 1048576, 512), true, ""},
      {urlMessage(129, 512, 0, 20), false, "param error: title is too long"},
      {urlMessage(10, 513, 0, 20), false, "param error: description is too long"},
      {urlMessage(10, 0, 1048577, 20), false, "param error: preview image data is too big"},
      {urlMessage(0, 0, 0, 20), false, "param error: title is nil"},
      {urlMessage(10, 0, 0, 513), false, "param error: url is too long"},
      {KXApiMessage::messageWithObject(nullptr), false, "param error: object is nil"},
      {KXApiMessage::messageWithObject(KXApiTextObject::objectWithText("x")), false, "param error: title is nil"},
  };
  // The last row's text object has neither title nor URL and is refused for its title. With a
  // title given, the same kind of object gets one rule further and fails for its URL, which shows
  // the order of the two rules.
  auto text = KXApiTextObject::objectWithText("x");
  text->title = "t";
  for (const auto& c : cases) {
    // The log file grows over the whole test, so each case looks at just the part written after
    // this mark.
    const size_t before = logText().size();
    EXPECT_EQ(KXApi::checkKXApiURLMessage(c.message.get()), c.passes) << c.log;
    const std::string added = logText().substr(before);
    // An accepted message must log nothing. A refused one logs the bare name of the source file,
    // without its folder.
    if (c.log.empty()) EXPECT_EQ(added, "");
    else EXPECT_NE(added.find("-KXAPI- kx_api.cpp:"), std::string::npos) << added;
    if (!c.log.empty()) {
      // The newline belongs to the match, so nothing may follow the reason on its line.
      EXPECT_NE(added.find(c.log + "\n"), std::string::npos) << added;
    }
  }
  // No row of the table expects "url is nil", so the whole log can be searched for it.
  EXPECT_FALSE(KXApi::checkKXApiURLMessage(KXApiMessage::messageWithObject(text).get()));
  EXPECT_NE(logText().find("param error: url is nil"), std::string::npos);
  // Titles count characters, not bytes.
  EXPECT_TRUE(KXApi::checkKXApiURLMessage(
      KXApiMessage::messageWithObject(KXApiURLObject::objectWithURL("http://a", std::string(), "", std::nullopt, 0))
          .get()) == false);
  // 128 of these characters are 384 bytes of UTF-8, far past a limit of 128 if bytes were counted.
  std::string han;
  for (int i = 0; i < 128; ++i) han += "图";
  EXPECT_TRUE(KXApi::checkKXApiURLMessage(
      KXApiMessage::messageWithObject(KXApiURLObject::objectWithURL("http://a", han, "", std::nullopt, 0)).get()));
  // Characters as the messenger counts them: a character outside the basic plane counts two.
  han.resize(han.size() - std::string("图").size());
  // 127 characters are left, and this one is a surrogate pair in UTF-16: 127 + 2 = 129, one past
  // the limit. Counting code points would give 128 and let the title through.
  han += "😀";
  EXPECT_FALSE(KXApi::checkKXApiURLMessage(
      KXApiMessage::messageWithObject(KXApiURLObject::objectWithURL("http://a", han, "", std::nullopt, 0)).get()));
}

// Records are matched by bundle identifier, not by scheme. The two calls with the same bundle
// leave one record with the later scheme, kx1102, and the record with another identifier goes
// behind it.
TEST_F(KXTest, RegistrationReplacesTheSameApplicationsEntryAndAddsOthers) {
  // A bundle with three listed icons, of which two exist, and a display name.
  const auto resources = folder_ / "bundle";
  std::filesystem::create_directories(resources);
  // The file's text is "icon " and its name, so a.png holds 10 bytes. That is the icon size
  // expected in the description at the end.
  for (const char* name : {"a.png", "c.png", "d.png"}) std::ofstream(resources / name) << "icon " << name;
  {
    // Info.plist as XML.
    std::ofstream out(resources / "Info.plist");
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>org.vurn.map</string>"
           "<key>CFBundleVersion</key><string>7.1</string>"
           "<key>CFBundleDisplayName</key><string>地图</string>"
           "<key>CFBundleIconFiles</key><array><string>a.png</string><string>b.png</string><string>noext</string>"
           "<string>c.png</string><string>d.png</string></array></dict></plist>";
  }
  // The stream above is closed by the end of its block, so the plist is complete on disk before
  // the bundle is used.
  platform::Bundle bundle(resources);
  KXApi::registerPluginWithId("kx1101", bundle);
  KXApi::registerPluginWithId("kx1102", bundle);
  KXPluginMetadata other;
  other.bundleIdentifier = "org.other.app";
  other.scheme = "kx9";
  ASSERT_EQ(KXApiDatastore::instance().registerWithMetadata(other), 0);

  const auto records = KXApiDatastore::instance().registeredPlugins();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].scheme, "kx1102");
  EXPECT_EQ(records[0].bundleIdentifier, "org.vurn.map");
  EXPECT_EQ(records[0].displayName, "地图");
  EXPECT_EQ(records[0].version, "7.1");
  // b.png is listed but missing and noext has no extension, so neither is kept. d.png is listed
  // and present and is still left out, so the number of icons taken from the list is bounded.
  ASSERT_EQ(records[0].iconFiles.size(), 2u);
  EXPECT_EQ(records[0].iconFiles[0].first, "a.png");
  EXPECT_EQ(records[0].iconFiles[1].first, "c.png");
  EXPECT_EQ(records[1].scheme, "kx9");
  // Registering the other record straight through the datastore leaves the SDK's own scheme and
  // name alone. They still come from the last registerPluginWithId call.
  EXPECT_EQ(KXApiDatastore::instance().scheme, "kx1102");
  EXPECT_EQ(KXApiDatastore::instance().appName, "地图");
  EXPECT_NE(records[0].description().find("iconname: a.png\niconsize: 10\n"), std::string::npos);
}

// Schemes are added step by step, because the probes answer from what the registry knows at the
// moment of the call.
TEST_F(KXTest, ProbesAndOpeningTheMessenger) {
  EXPECT_FALSE(KXApi::isKXInstalled());
  handleScheme("mkx");
  handleScheme("mkxapi");
  EXPECT_TRUE(KXApi::isKXInstalled());
  EXPECT_TRUE(KXApi::isKXSupportApi());
  // Both schemes known so far are not enough for the wallet probe.
  EXPECT_FALSE(KXApi::isKXSupportApiForWallet());
  EXPECT_TRUE(KXApi::openKXApp());
  KXApiDatastore::instance().scheme = "kx1101";
  EXPECT_TRUE(KXApi::openKXApp());
  // The probes above opened nothing, or their URLs would be in this list. Without a registered
  // scheme the messenger is still opened, with nothing after the equals sign.
  EXPECT_EQ(opened_, (std::vector<std::string>{"mkx://sourceScheme=", "mkx://sourceScheme=kx1101"}));
  EXPECT_EQ(KXOpenApiUtility::openURL(std::string("nohandler://x")), -1);
  EXPECT_NE(logText().find("unable to open url:nohandler://x"), std::string::npos);
  // The maker's web browser under its newer and its older scheme (settings).
  EXPECT_FALSE(JSKXApi::isNewKXBrowserInstall());
  handleScheme("mkxbrowser");
  EXPECT_TRUE(JSKXApi::isNewKXBrowserInstall());
  EXPECT_FALSE(JSKXApi::isOldKXBrowserInstall());
  // The older browser's URL is pointed at the scheme that is already registered, so the older
  // probe changes its answer through the setting alone.
  platform::Settings::shared().setOverrideForTesting(kKXOldBrowserURLSetting, "mkxbrowser://");
  EXPECT_TRUE(JSKXApi::isOldKXBrowserInstall());
  // TearDown of KXTest does not touch the settings, so the override has to be replaced here.
  // Otherwise later tests in this process would still see it.
  platform::Settings::shared().setOverrideForTesting(kKXOldBrowserURLSetting, platform::Value());
}

// The name is read from the datastore when the message is turned into its script form, not when
// the message is made: the same message gives "" first and the name after it is set.
TEST_F(KXTest, TheShareRecordNamesTheRegisteredApplication) {
  auto message = KXApiMessage::messageWithObject(KXApiTextObject::objectWithText("hello"));
  EXPECT_EQ(PZOSDKJSBridge::shareRecord(JSKXApi::shareMessage(*message))["app_name"].asString(), "")
      << "nothing registered";
  KXApiDatastore::instance().appName = "地图";
  EXPECT_EQ(PZOSDKJSBridge::shareRecord(JSKXApi::shareMessage(*message))["app_name"].asString(), "地图");
}

// One, two and three bytes cover both lengths of padding and none. In "foob" the first three bytes
// give Zm9v and the single byte left gives Yg==.
TEST(KXOpenApiUtilityTest, Base64EncodesAndDecodesAsTheStandardSays) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"合肥", "5ZCI6IKl"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(KXOpenApiUtility::base64EncodedStringWithData(platform::dataFromString(plain)), encoded);
    // The empty text encodes to "", but decoding "" gives nothing instead of an empty result, so
    // it cannot make the round trip.
    if (!plain.empty()) {
      EXPECT_EQ(KXOpenApiUtility::UTF8StringWithBase64String(encoded), plain);
    }
  }
  EXPECT_EQ(KXOpenApiUtility::UTF8StringWithBase64String("Zm9v\nYg==!"), "foob");  // others ignored
  EXPECT_FALSE(KXOpenApiUtility::dataWithBase64EncodedString(""));
  // Three characters are no whole group of four, and the missing padding is not filled in.
  EXPECT_FALSE(KXOpenApiUtility::dataWithBase64EncodedString("Zm9"));
  EXPECT_FALSE(KXOpenApiUtility::dataWithBase64EncodedString("Z=9v"));  // padding inside
  EXPECT_FALSE(KXOpenApiUtility::UTF8StringWithBase64String("/w=="));   // 0xFF is no UTF-8
  EXPECT_FALSE(KXOpenApiUtility::base64EncodedStringWithUTF8String(std::nullopt));
}

TEST(KXOpenApiUtilityTest, OnlineStatusQueryAndReply) {
  const std::vector<std::string> uins = {"10001", "10002"};
  const std::string url = KXOpenApiUtility::urlStringWithKXUinsArray(uins);
  // Each number is followed by a colon, the last one too. "10001:10002:" has 12 characters, so the
  // check on the URL's end proves that nothing comes after the list.
  EXPECT_NE(url.find("/getonline?Type=1&10001:10002:"), std::string::npos) << url;
  EXPECT_EQ(url.substr(url.size() - 12), "10001:10002:");
  using Map = std::map<std::string, std::string>;
  // The reply is matched to the numbers by position. The two entries differ only in their eleventh
  // character, where 1 means YES and 0 means NO.
  EXPECT_EQ(KXOpenApiUtility::dictionaryWithReturnString("01234567891;01234567890;", uins),
            (Map{{"10001", "YES"}, {"10002", "NO"}}));
  EXPECT_EQ(KXOpenApiUtility::dictionaryWithReturnString("0123456789112", uins), Map{});
  // The entries have 5, 11, 10 and 1 characters. The one of the right length ends in x, which is
  // no status, so no number gets an answer.
  EXPECT_EQ(KXOpenApiUtility::dictionaryWithReturnString("short;0123456789x;0123456789;1;", uins), Map{});
}

// Exactly 1048576 bytes is still allowed and the file stays as it is. One byte more cuts it to
// 524288.
TEST_F(KXTest, ALogPastOneMebibyteIsCutToItsLastHalfMebibyte) {
  const auto log = platform::Sandbox::documentsDirectory() / "KXApi.log";
  for (uintmax_t size : {uintmax_t(1048576), uintmax_t(1048577)}) {
    std::filesystem::create_directories(log.parent_path());
    {
      std::ofstream out(log, std::ios::binary | std::ios::trunc);
      // The head and the tail take one byte each, so size - 2 filler bytes make the file exactly
      // size long.
      out << 'H' << std::string(size - 2, 'x') << 'T';
    }
    KXApiLogTrim(log);
    const uintmax_t after = std::filesystem::file_size(log);
    if (size == 1048576) EXPECT_EQ(after, size);
    else EXPECT_EQ(after, 524288u);
    EXPECT_FALSE(std::filesystem::exists(log.parent_path() / "KXApiTemp.log"));
  }
}

// A log file that cannot be opened loses only the lines of the calls that found it so; a later
// call opens it.
TEST_F(KXTest, ALogThatCannotBeOpenedIsOpenedByALaterCall) {
  const auto log = platform::Sandbox::documentsDirectory() / "KXApi.log";
  std::filesystem::create_directories(log);  // a folder where the file should be
  KXApiLog(__FILE__, __LINE__, "first %d", 1);
  // std::filesystem::remove takes away a folder only when it is empty, so the failed call must not
  // have put anything into it.
  std::filesystem::remove(log);
  KXApiLog(__FILE__, __LINE__, "second %d", 2);
  const std::string text = logText();
  EXPECT_EQ(text.find("first 1"), std::string::npos);
  // The banner shows that the second call really opened a new log before it wrote its line.
  EXPECT_NE(text.find("********** BEGIN LOG ON "), std::string::npos);
  EXPECT_NE(text.find("-KXAPI- kx_api_test.cpp:"), std::string::npos);
  EXPECT_NE(text.find("second 2\n"), std::string::npos);
}
