// The publishing requests and the data report's parameters with a stand-in session: the local
// page for an older social-space app, the app command for a newer one, the argument checks and
// the local page's result.
#include <gtest/gtest.h>

#include <filesystem>

#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/settings.hpp"

namespace {

// The query of a local page's URL as a dictionary.
platform::Value queryOf(const std::string& url) {
  platform::Value fields = platform::Value::dictionary();
  // With no '?' in the URL, find returns npos and adding 1 wraps to 0, so the whole text is read
  // as the query.
  const std::string query = url.substr(url.find('?') + 1);
  size_t start = 0;
  while (start < query.size()) {
    // The last part has no '&' after it, so its end is capped at the query's length.
    const size_t amp = std::min(query.find('&', start), query.size());
    const std::string part = query.substr(start, amp - start);
    // For "a=1" the name is "a" and the value "1". A part without '=' gets its whole text as both
    // name and value, and a value whose escapes cannot be decoded becomes "?".
    fields.set(part.substr(0, part.find('=')), platform::replacingPercentEscapes(part.substr(part.find('=') + 1)).value_or("?"));
    start = amp + 1;
  }
  return fields;
}

// The stand-in session signed in with a token, an open id and a digest of its own; the delegate
// answers stories and messages.
class PublishingTest : public opentest::OpenApiTest {
 protected:
  // The page file and the folder setting are in place before api_ is created. The session's level
  // is left at 0, so a test that does not raise it gets local pages and not app commands.
  void SetUp() override {
    OpenApiTest::SetUp();
    session_->token = "TOKEN";
    session_->openid = "OPENID";
    session_->digest = "DIGEST";
    bundle_ = sandbox_.root() / "publishing" / "CorvathOpenApi_IOS_Bundle.bundle";
    std::filesystem::create_directories(bundle_);
    // The tests look at the page's URL and do not load it, so a few bytes are enough for the file.
    ASSERT_TRUE(platform::writeFileAtomically(bundle_ / "local.html", platform::Data{'<', 'p', '>'}).ok());
    platform::Settings::shared().setOverrideForTesting(CorvathSdkBundle::kFolderSetting, bundle_.string());
    api_ = std::make_shared<CorvathOpenApi>(session_, delegate_);
  }

  std::filesystem::path bundle_;
  std::shared_ptr<opentest::StandInSession> session_ = std::make_shared<opentest::StandInSession>();
  std::shared_ptr<opentest::RecordingApiDelegate> delegate_ = std::make_shared<opentest::RecordingApiDelegate>(
      std::set<std::string>{"responseDidReceived:forMessage:", "sendStoryResponse:"});
  std::shared_ptr<CorvathOpenApi> api_;
};

TEST_F(PublishingTest, AtLevelThreeAnInvitationOpensTheLocalPageWithItsParameters) {
  // Level 3 still uses the local page, while level 4 in the next test sends commands, so the two
  // tests hold the boundary from both sides.
  session_->level = 3;
  ASSERT_TRUE(api_->sendAppInvitation("  join us \n", "http://img/x.png", "src"));
  ASSERT_EQ(session_->pages.size(), 1u);
  EXPECT_EQ(session_->pages[0].second, "应用邀请");
  // The page's address is the bundle's file with "iface" as the first parameter, which names the
  // kind of request.
  EXPECT_TRUE(session_->pages[0].first.starts_with("file://" + (bundle_ / "local.html").string() + "?iface=AppInvitation&"));
  const auto query = queryOf(session_->pages[0].first);
  // The spaces and the line break around the description are trimmed before it is put into the
  // URL.
  EXPECT_EQ(query["desc"].asString(), "join us");
  EXPECT_EQ(query["encrytoken"].asString(), "DIGEST");
  EXPECT_EQ(query["oauth_consumer_key"].asString(), "222");
  EXPECT_EQ(query["platform"].asString(), "iosmr");
}

TEST_F(PublishingTest, ChallengesAndGiftsGoAsAppCommandsToANewerApp) {
  session_->level = 4;
  ASSERT_TRUE(api_->sendChallenge("F1", "brag", "http://i", " msg ", "s"));
  ASSERT_TRUE(api_->sendGiftRequest("F1", "", "", true, "request", "t", "m", "http://i", "s"));
  ASSERT_EQ(session_->commands.size(), 2u);
  EXPECT_EQ(session_->commands[0].first, "AppChallenge");
  // The type id depends on the kind of message: "brag" gives 52 here, and the gift "request" below
  // gives 50.
  EXPECT_EQ(session_->commands[0].second["typeid"].asString(), "52");
  EXPECT_EQ(session_->commands[0].second["sendmsg"].asString(), "msg");
  // The command carries the session's access token under "keystr".
  EXPECT_EQ(session_->commands[0].second["keystr"].asString(), "TOKEN");
  EXPECT_EQ(session_->commands[1].first, "AppGiftRequest");
  EXPECT_EQ(session_->commands[1].second["typeid"].asString(), "50");
  EXPECT_EQ(session_->commands[1].second["only"].asString(), "1");
  // The commands replace the local page; a newer app must not get both.
  EXPECT_TRUE(session_->pages.empty());
}

TEST_F(PublishingTest, BadArgumentsAreRefusedWithTheirAlerts) {
  // The calls are stored as functions so that each runs inside the loop, after the alerts of the
  // one before it have been cleared.
  struct Case {
    std::function<bool()> call;
    std::string title;
  };
  const Case cases[] = {
      {[&] { return api_->sendChallenge("F1", "PK", "", "", ""); }, "挑战炫耀"},
      {[&] { return api_->sendChallenge("", "pk", "", "", ""); }, "挑战炫耀"},
      {[&] { return api_->sendGiftRequest("F1", "", "", false, "gift", "", "", "", ""); }, "请求/赠送礼物"},
  };
  for (const auto& c : cases) {
    session_->alerts.clear();
    EXPECT_FALSE(c.call());
    ASSERT_EQ(session_->alerts.size(), 1u);
    EXPECT_EQ(session_->alerts[0].first, c.title);
    EXPECT_TRUE(session_->alerts[0].second.starts_with("参数错误: "));
  }
  // A refused call must stop before it opens a page or sends a command, not just show its alert.
  EXPECT_TRUE(session_->pages.empty());
  EXPECT_TRUE(session_->commands.empty());
  // The signed-out session is tried last, because it would make the calls above fail for a
  // different reason.
  session_->valid = false;
  EXPECT_FALSE(api_->sendAppInvitation("d", "", ""));
}

TEST_F(PublishingTest, AGiftOnALocalPageCarriesOnlyAsADecimal) {
  ASSERT_TRUE(api_->sendGiftRequest("F1", "a", "b", true, "freegift", "t", "m", "i", "s"));
  ASSERT_EQ(session_->pages.size(), 1u);
  EXPECT_EQ(session_->pages[0].second, "赠送礼物");
  // The flag true is written as "1" in the URL, the same text the app command carries, and not as
  // a word.
  EXPECT_EQ(queryOf(session_->pages[0].first)["only"].asString(), "1");
}

TEST_F(PublishingTest, TheLocalPagesResultReachesTheDelegate) {
  struct Case {
    std::string url;
    std::string message;
    int32_t retCode;
    int32_t detail;
  };
  // A story's result is performed as its own selector, while the other two arrive as messages
  // under the name in the URL. The outcome sets the codes: success gives 0 and 0, cancel 1 and 2,
  // fail 0 and 12.
  const Case cases[] = {
      {"corvath222://SendStory/success?a=1&b=x%20y&bad=1=2", "sendStoryResponse:", 0, 0},
      {"corvath222://AppInvitation/cancel", "AppInvitation", 1, 2},
      {"corvath222://AppGiftRequest/fail", "AppGiftRequest", 0, 12},
  };
  for (const auto& c : cases) {
    delegate_->clear();
    // The return value is false for recognised and unrecognised URLs alike, so the delegate's
    // record is what shows whether a result was understood.
    EXPECT_FALSE(api_->handleLocalPageNavigation(c.url));
    ASSERT_EQ(delegate_->answers.size(), 1u) << c.url;
    EXPECT_EQ(delegate_->answers[0].first, c.message);
    EXPECT_EQ(delegate_->answers[0].second.retCode, c.retCode);
    EXPECT_EQ(delegate_->answers[0].second.detailRetCode, c.detail);
  }
  delegate_->clear();
  api_->handleLocalPageNavigation("corvath222://SendStory/success?a=1&b=x%20y&bad=1=2");
  // "x%20y" is decoded to "x y", and "bad=1=2" is left out because it does not split into one name
  // and one value.
  EXPECT_EQ(delegate_->answers[0].second.jsonResponse,
            platform::Value::dictionary({{"a", "1"}, {"b", "x y"}}));
  delegate_->clear();
  // The scheme has to end in the session's app id, 222; a result addressed to 999 does not reach
  // the delegate. The next URL has the right id but an unknown outcome.
  EXPECT_FALSE(api_->handleLocalPageNavigation("corvath999://SendStory/success"));
  EXPECT_FALSE(api_->handleLocalPageNavigation("corvath222://SendStory/other"));
  EXPECT_TRUE(delegate_->answers.empty());
  // Six URLs were handled and four of them reached the delegate, yet the window was closed five
  // times, so closing it is not tied to having an answer.
  EXPECT_EQ(session_->closed, 4 + 1);
}

TEST(PZDataReport, ReportsCarryTheirParametersInOrder) {
  const auto timed = PZDataReport::reportParams("10653", std::string("222"), 2.9, std::nullopt);
  // The order is part of the contract, since the service test looks for these fields in this order
  // in a log line.
  EXPECT_EQ(timed.keys(), (std::vector<std::string>{"strValue", "nValue", "qver", "elt", "tag"}));
  EXPECT_EQ(*timed.text("elt"), "2");
  EXPECT_EQ(*timed.text("qver"), "ios.SDK.1.8");
  // Without an app id there are no parameters at all, even when the other values are present.
  EXPECT_TRUE(PZDataReport::reportParams("1", std::nullopt, std::nullopt, std::string("v")).empty());
  EXPECT_TRUE(PZDataReport::reportData(1, platform::Value("10653"), std::string("222"), std::nullopt));
  // The same number as text is accepted in the line above; here it is passed as an integer and
  // refused.
  EXPECT_FALSE(PZDataReport::reportZovoveData(platform::Value(10653), std::string("222"), std::nullopt));
}

}  // namespace

#include "openplatform/api/script_objects.hpp"
#include "openplatform/jsbridge/corvath_js_object.hpp"
#include "tests/openplatform/api/open_api_fixture.hpp"

namespace {

TEST(ScriptObjects, ReportUtilsAndOpenUiCarryTheirRegisteredMethods) {
  CorvathJSObject reports;
  addReportUtilsMethods(reports);
  std::vector<std::string> names;
  // The keys are gathered in the order of registration, and the comparison below checks that order
  // as well as the names.
  for (const auto& method : reports.methodList()) names.push_back(method.jsMethodKey);
  EXPECT_EQ(names, (std::vector<std::string>{"startKX4Connect", "brqSetEnable", "trackCustomEvent", "reportKX", "reportData",
                                             "reportDataWithTime", "trackCustomKVEvent", "trackCustomBeginKVEventt"}));
  // Calling it with no arguments still returns true, so a script gets no sign from the result that
  // something was left out.
  EXPECT_EQ(reports.methodNamed("reportData")->method({}).asBool(), true);
  CorvathJSObject openUi;
  addOpenUiMethods(openUi);
  ASSERT_TRUE(openUi.methodNamed("getMarfoInfo"));
  // An app schema that is not recognised gives the text "NO", whereas a dictionary without
  // "appSchema" gives null, so a script can tell the two apart.
  EXPECT_EQ(openUi.methodNamed("getKXInfo")->method({platform::Value::dictionary({{"appSchema", "nope"}})}).asString(),
            "NO");
  EXPECT_TRUE(openUi.methodNamed("getKXInfo")->method({platform::Value::dictionary()}).isNull());
}

}  // namespace
