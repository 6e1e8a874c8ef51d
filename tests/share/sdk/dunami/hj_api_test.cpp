// The facade: the URLs it opens, what it writes to the pasteboard (read back by plistutil and
// compared with hand-made fixtures), and the URLs it accepts back, with the refusals.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list.hpp"
#include "share/sdk/dunami/app_communicate.hpp"
#include "share/sdk/dunami/nf_api_register.hpp"
#include "tests/share/sdk/dunami/dunami_test_support.hpp"
#include "tests/support/required_tool.hpp"

namespace {

// Keeps requests and responses in separate lists, so a test can check how many arrived and on
// which side. The shared pointers keep the delivered objects alive after handleOpenURL returns.
struct Recorder : HJApiDelegate {
  std::vector<std::shared_ptr<BaseReq>> requests;
  std::vector<std::shared_ptr<BaseResp>> responses;
  void onReq(const std::shared_ptr<BaseReq>& request) override { requests.push_back(request); }
  void onResp(const std::shared_ptr<BaseResp>& response) override { responses.push_back(response); }
};

// An unreadable fixture marks the test as failed but does not end it. The null value returned then
// lets the caller's comparison run without dereferencing a failed result.
platform::Value fixture(const std::string& name) {
  auto value = platform::readPropertyListFile(std::filesystem::path(VURN_DUNAMI_FIXTURES) / name);
  EXPECT_TRUE(value.ok()) << name;
  return value.ok() ? *value : platform::Value();
}

std::optional<platform::Data> general() {
  return platform::Pasteboard::generalPasteboard()->dataForPasteboardType("content");
}

// ASSERT_TRUE returns from the function it stands in, so this helper must stay void, and a failure
// here ends the helper and not the calling test.
void putOnGeneral(const platform::Value& plist) {
  auto data = platform::dataFromPropertyList(plist, platform::PropertyListFormat::Binary);
  ASSERT_TRUE(data.ok());
  ASSERT_TRUE(platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(*data, "content").ok());
}

// Our binary property list converted to XML by plistutil, then read.
platform::Value readByPlistutil(const std::filesystem::path& folder, const platform::Data& ours) {
  // Both names are fixed, so a second call with the same folder overwrites the files of the first.
  const auto in = folder / "ours.bplist";
  const auto out = folder / "ours.xml";
  EXPECT_TRUE(platform::writeFileAtomically(in, ours).ok());
  // Exit status 0 is a check of its own: a tool that shares no code with our writer accepts the
  // bytes. The quotes keep a path with spaces in one argument.
  EXPECT_EQ(std::system(("plistutil -i '" + in.string() + "' -f xml -o '" + out.string() + "'").c_str()), 0);
  auto value = platform::readPropertyListFile(out);
  EXPECT_TRUE(value.ok());
  return value.ok() ? *value : platform::Value();
}

}  // namespace

TEST(HJApi, SharesTravelAsTheFixturesSayAndPlistutilReadsThem) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("plistutil"), "plistutil");
  DunamiSandbox sandbox;
  // Registration has to come first, since sendReq refuses while no app id is known.
  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId)));

  auto message = HJMediaMessage::message();
  message->title = "西单大悦城";
  message->description = "西城区西单北大街131号";
  auto page = HJWebpageObject::object();
  page->webpageUrl = "http://127.0.0.1/s/a1?m";
  message->mediaObject = page;
  auto request = std::make_shared<SendMessageToHJReq>();
  request->message = message;
  // Scene 1 is what the timeline fixture expects; the text request further down leaves the scene
  // at its default and is compared with the chat fixture.
  request->scene = 1;
  ASSERT_TRUE(HJApi::sendReq(request));
  // The URL carries just the app id and the action. The message itself travels on the pasteboard,
  // which is why the next check reads it there.
  ASSERT_EQ(sandbox.opened, std::vector<std::string>{"dunami://app/hj5c0e2a9d41f7b386/sendreq/?"});
  EXPECT_EQ(readByPlistutil(sandbox.path(), *general()), fixture("web_page_to_timeline.plist"));

  // A text to a chat carries the conversation account of the last message read, once.
  putOnGeneral(fixture("text_to_chat.plist"));
  Recorder recorder;
  EXPECT_TRUE(HJApi::handleOpenURL(std::string(kTestAppId) + "://", &recorder));  // command 1020: not delivered
  // The account is remembered although the message that brought it was not delivered to the
  // delegate.
  EXPECT_EQ(HJApi::conversationAccount(), "friend-42");
  auto text = std::make_shared<SendMessageToHJReq>();
  text->bText = true;
  text->text = "我在西单大悦城";
  ASSERT_TRUE(HJApi::sendReq(text));
  // The fixture that was read a moment ago is also the expected output, so the account must have
  // passed from the message read into the message sent.
  EXPECT_EQ(readByPlistutil(sandbox.path(), *general()), fixture("text_to_chat.plist"));
  // Sending used the account up, so a further text would go out without it.
  EXPECT_EQ(HJApi::conversationAccount(), std::nullopt);

  // Fixtures made by hand, turned binary by plistutil, read as records.
  const auto binary = sandbox.path() / "answer.bplist";
  ASSERT_EQ(std::system(("plistutil -i '" + std::string(VURN_DUNAMI_FIXTURES) + "/send_answer_cancelled.plist' -f bin -o '" +
                         binary.string() + "'").c_str()), 0);
  auto bytes = platform::readFile(binary);
  ASSERT_TRUE(bytes.ok());
  // The bytes go up as plistutil wrote them. Going through putOnGeneral would encode them with our
  // own writer and test nothing foreign.
  ASSERT_TRUE(platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(*bytes, "content").ok());
  EXPECT_TRUE(HJApi::handleOpenURL(std::string(kTestAppId) + "://sendresp/?", &recorder));
  ASSERT_EQ(recorder.responses.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<SendMessageToHJResp>(recorder.responses[0]));
  EXPECT_EQ(recorder.responses[0]->errCode, -2);
  EXPECT_TRUE(!general() || general()->empty());  // reading clears

  putOnGeneral(fixture("app_extend_show.plist"));
  EXPECT_TRUE(HJApi::handleOpenURL(std::string(kTestAppId) + "://sendreq/?", &recorder));
  // The same recorder has served since the first handleOpenURL, so a size of 1 also shows that
  // command 1020 added no request.
  ASSERT_EQ(recorder.requests.size(), 1u);
  auto show = std::dynamic_pointer_cast<ShowMessageFromHJReq>(recorder.requests[0]);
  ASSERT_TRUE(show);
  EXPECT_EQ(show->openID, "o-7f3a");
  auto extend = std::dynamic_pointer_cast<HJAppExtendObject>(show->message->mediaObject);
  ASSERT_TRUE(extend);
  EXPECT_EQ(extend->extInfo, "route=3");
  // The data starts with a zero byte, so handling it as a C string anywhere on the way would lose
  // it all.
  EXPECT_EQ(extend->fileData, (platform::Data{0, 1, 2, 3}));
}

// Runs a table of returns that must leave the delegate untouched. Two outcomes are kept apart: a
// refusal returns false, while a message for us with an unknown or absent command returns true and
// still delivers nothing.
TEST(HJApi, ReturnsThatAreRefusedDeliverNothing) {
  DunamiSandbox sandbox;
  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId)));
  const std::string ours = std::string(kTestAppId) + "://sendresp/?";
  // Builds a body that would be delivered under our own app id and scheme, as command 2020 is in
  // the next test. A refusal therefore comes from the one thing each case changes. Numbers are
  // written as strings here.
  auto answer = [](const char* command) {
    return platform::Value::dictionary({{"command", command}, {"result", "0"}});
  };
  struct Case {
    const char* what;
    // A function and not a ready value, because all cases share one pasteboard: it must be filled
    // just before its own case runs, not while the table is built.
    std::function<void()> prepare;
    std::string url;
    // The expected return value of handleOpenURL.
    bool handled;
  };
  const std::vector<Case> cases = {
      {"an answer for another app id", [&] { putOnGeneral(platform::Value::dictionary({{"hj0000000000000000", answer("2020")}})); }, ours, false},
      {"an oversized payload",
       [&] {
         // A well-formed answer whose payload passes the bound.
         platform::Value message = answer("2020");
         // The file data alone is as large as the bound, so the keys and the other values around
         // it take the whole payload past it.
         message.set("fileData", platform::Data(AppCommunicate::kMaxPayloadBytes, 'x'));
         putOnGeneral(platform::Value::dictionary({{kTestAppId, message}}));
       },
       ours, false},
      {"bytes that are no property list",
       [&] {
         // The bytes open like a binary property list and then break off, so looking at the
         // signature alone would not be enough to refuse them.
         ASSERT_TRUE(platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(platform::Data{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1}, "content").ok());
       },
       ours, false},
      {"nothing waiting", [] {}, ours, false},
      {"another scheme", [&] { putOnGeneral(platform::Value::dictionary({{kTestAppId, answer("2020")}})); }, "hj0000000000000000://sendresp/?", false},
      {"a show request without an app-extend object",
       [&] {
         putOnGeneral(platform::Value::dictionary(
             {{kTestAppId, platform::Value::dictionary({{"command", "1010"}, {"objectType", "5"}, {"mediaUrl", "http://x"}})}}));
       },
       std::string(kTestAppId) + "://sendreq/?", false},
      {"an unknown command: handled, nothing delivered", [&] { putOnGeneral(platform::Value::dictionary({{kTestAppId, answer("1070")}})); }, std::string(kTestAppId) + "://", true},
      {"no command: handled, nothing delivered",
       [&] { putOnGeneral(platform::Value::dictionary({{kTestAppId, platform::Value::dictionary({{"title", "x"}})}})); },
       std::string(kTestAppId) + "://", true},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so that nothing left by the previous one can be read. The case
    // with nothing waiting depends on this.
    ASSERT_TRUE(platform::Pasteboard::generalPasteboard()->removeDataForPasteboardType("content").ok());
    c.prepare();
    // A new recorder for each case, so a delivery is reported against the case that caused it.
    Recorder recorder;
    EXPECT_EQ(HJApi::handleOpenURL(c.url, &recorder), c.handled) << c.what;
    EXPECT_TRUE(recorder.requests.empty() && recorder.responses.empty()) << c.what;
  }
  // A nil delegate reads nothing.
  putOnGeneral(platform::Value::dictionary({{kTestAppId, answer("2020")}}));
  EXPECT_FALSE(HJApi::handleOpenURL(ours, nullptr));
  // The answer is still on the pasteboard, so a later call with a delegate can pick it up; a read
  // with a delegate would have cleared it.
  EXPECT_GT(general()->size(), 0u);
}

// What the message on the pasteboard is decides, whatever words follow the scheme in the URL.
TEST(HJApi, TheMessagesCommandDecidesWhatIsDelivered) {
  DunamiSandbox sandbox;
  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId)));
  // The two messages differ in nothing but their command, so the command alone can explain the
  // different deliveries.
  const auto message = [](const char* command) {
    return platform::Value::dictionary({{kTestAppId, platform::Value::dictionary({{"command", command}, {"result", "0"}})}});
  };
  // Shared by both halves: 2040 arrives as a request although the URL says sendresp, and 2020 as a
  // response although the URL says sendreq.
  Recorder recorder;
  putOnGeneral(message("2040"));
  EXPECT_TRUE(HJApi::handleOpenURL(std::string(kTestAppId) + "://sendresp/?", &recorder));
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<LaunchFromHJReq>(recorder.requests[0]));
  putOnGeneral(message("2020"));
  EXPECT_TRUE(HJApi::handleOpenURL(std::string(kTestAppId) + "://sendreq/?", &recorder));
  ASSERT_EQ(recorder.responses.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<SendMessageToHJResp>(recorder.responses[0]));
}

// The messaging app's install page is a setting.
TEST(HJApi, TheInstallPageIsASetting) {
  EXPECT_EQ(HJApi::getHJAppInstallUrl(), "https://pelory.dunami.invalid/install");
  platform::Settings::shared().setOverrideForTesting(kHJAppInstallURLSetting, "http://127.0.0.1:9/pelory");
  EXPECT_EQ(HJApi::getHJAppInstallUrl(), "http://127.0.0.1:9/pelory");
  // The settings object is shared by the whole process, so the loopback address must not stay
  // behind for later tests.
  platform::Settings::shared().setOverrideForTesting(kHJAppInstallURLSetting, platform::Value());
}

// These answers travel in the URL itself and need nothing on the pasteboard. Authorisation comes
// back under "oauth?" and payment under "pay/?", each with its own response type.
TEST(HJApi, AuthorisationAndPaymentReturns) {
  DunamiSandbox sandbox;
  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId)));
  const std::string base = std::string(kTestAppId) + "://";
  struct Case {
    std::string url;
    int errCode;
    // An empty optional means the field must be unset, which is not the same as an empty string.
    std::optional<std::string> code, state, reason;
  };
  // The code parameter decides errCode: "authdeny" gives -4 and is not passed on as a code, a
  // missing code gives -1, another code gives 0. The state is returned in failures too. In
  // "code=first=second" the value ends at the second equals sign, leaving "first".
  const std::vector<Case> cases = {
      {base + "oauth?code=authdeny&state=dunamiloginstate", -4, std::nullopt, "dunamiloginstate", std::nullopt},
      {base + "oauth?state=s", -1, std::nullopt, "s", std::nullopt},
      {base + "oauth?code=0a1b&reason=ok&state=s", 0, "0a1b", "s", "ok"},
      {base + "oauth?code=first=second", 0, "first", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    ASSERT_TRUE(HJApi::handleOpenURL(c.url, &recorder)) << c.url;
    // An assertion that stops the test, because the next line indexes the list.
    ASSERT_EQ(recorder.responses.size(), 1u);
    auto auth = std::dynamic_pointer_cast<SendAuthResp>(recorder.responses[0]);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->errCode, c.errCode) << c.url;
    EXPECT_EQ(auth->code, c.code) << c.url;
    EXPECT_EQ(auth->state, c.state) << c.url;
    // The URL's reason parameter ends up in errStr.
    EXPECT_EQ(auth->errStr, c.reason) << c.url;
  }
  Recorder recorder;
  ASSERT_TRUE(HJApi::handleOpenURL(base + "pay/?returnKey=k&ret=-2&notifyStr=n", &recorder));
  // at(0) throws if nothing was delivered, where plain indexing would read past the end.
  auto pay = std::dynamic_pointer_cast<PayResp>(recorder.responses.at(0));
  ASSERT_TRUE(pay);
  EXPECT_EQ(pay->errCode, -2);
  EXPECT_EQ(pay->returnKey, "k");
  // Exactly the payment prefix falls through to the pasteboard route (nothing waits there).
  EXPECT_FALSE(HJApi::handleOpenURL(base + "pay/", &recorder));
}

TEST(HJApi, OutgoingURLs) {
  DunamiSandbox sandbox;
  auto text = std::make_shared<SendMessageToHJReq>();
  text->bText = true;
  text->text = "hi";
  EXPECT_FALSE(HJApi::sendReq(text));  // before registration
  // The refused send must not leave a message behind on the pasteboard.
  EXPECT_FALSE(general().has_value());
  EXPECT_FALSE(HJApi::isHJAppInstalled());

  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId)));
  // The same question was answered with false a few lines above; registration is the only step in
  // between.
  EXPECT_TRUE(HJApi::isHJAppInstalled());
  EXPECT_TRUE(HJApi::isHJAppSupportApi());
  auto authRequest = std::make_shared<SendAuthReq>();
  authRequest->scope = "";
  // An empty scope is refused before a URL is opened; the same request passes once the scope is
  // filled.
  EXPECT_FALSE(HJApi::auth(authRequest));
  authRequest->scope = "snsapi_userinfo";
  EXPECT_TRUE(HJApi::safeSendReq(authRequest));
  // The state was never set, yet it appears as an empty parameter and is not dropped.
  EXPECT_EQ(sandbox.opened.back(), "dunami://app/hj5c0e2a9d41f7b386/auth/?scope=snsapi_userinfo&state=");

  auto pay = std::make_shared<PayReq>();
  pay->partnerId = "p";
  pay->prepayId = "q r";
  pay->nonceStr = "n&";
  pay->package = "Sign=HJPay";
  pay->timeStamp = 1400000000;
  EXPECT_FALSE(HJApi::pay(pay));  // no sign
  pay->sign = "s";
  EXPECT_TRUE(HJApi::pay(pay));
  // Values are escaped one by one, so "n&" becomes n%26 and "Sign=HJPay" becomes Sign%3DHJPay, and
  // their characters cannot pass for separators. The whole string is compared, which fixes the
  // parameter order too. The test sets no signType, but SHA1 is sent.
  EXPECT_EQ(sandbox.opened.back(),
            "dunami://app/hj5c0e2a9d41f7b386/pay/?nonceStr=n%26&package=Sign%3DHJPay&partnerId=p&prepayId=q%20r"
            "&timeStamp=1400000000&sign=s&signType=SHA1");
}

TEST(HJApi, RegistrationKeepsTheFirstTimeAndOtherApps) {
  DunamiSandbox sandbox;
  auto board = platform::Pasteboard::pasteboardWithName("pelory_register", true);
  // Plants two entries before registering: one of another app, which must survive, and one of ours
  // holding only a first launch time, which must be kept while the rest is filled in.
  auto other = platform::dataFromPropertyList(
      platform::Value::dictionary({{"hjother", platform::Value::dictionary({{"appID", "hjother"}})},
                                   {kTestAppId, platform::Value::dictionary({{"firstLaunchTime", "1300000000"}})}}),
      platform::PropertyListFormat::Binary);
  ASSERT_TRUE(board->setDataForPasteboardType(*other, "content").ok());
  // A description of 1025 bytes does not make registration fail; it is left out of the entry, as
  // checked below. The second call stores a short one.
  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId), std::string(1025, 'd')));
  auto all = NFApiRegister::getRegisterDictionary(*board);
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)["hjother"]["appID"].asString(), "hjother");
  const platform::Value& entry = (*all)[kTestAppId];
  EXPECT_EQ(entry["firstLaunchTime"].asString(), "1300000000");
  // The key is spelled "laststLaunchTime" in the stored dictionary, so whoever reads it must use
  // the same spelling. The value has to be later than the planted first launch.
  EXPECT_GT(entry["laststLaunchTime"].asInt(), 1300000000);
  EXPECT_EQ(entry["appID"].asString(), kTestAppId);
  EXPECT_FALSE(entry.contains("appDescriptionSDK"));
  ASSERT_TRUE(HJApi::registerApp(std::string(kTestAppId), std::string("地图")));
  EXPECT_EQ((*NFApiRegister::getRegisterDictionary(*board))[kTestAppId]["appDescriptionSDK"].asString(), "地图");
}

TEST(HJApi, BeforeIOS7MessagesOfTwoAppsShareTheDataPasteboard) {
  // A system version below 7 selects the way messages travelled then.
  DunamiSandbox sandbox("6.1.3");
  AppCommunicateData first, second;
  first.MakeCommand(2020);
  second.MakeCommand(2040);
  second.fileData = platform::Data{7, 7};
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(&first, "hjaaaa"));
  ASSERT_TRUE(AppCommunicate::setAppCommunicateData(&second, "hjbbbb"));
  // Reading by id picks the right one of the two messages: command 2040 and the two file bytes
  // belong to the second.
  auto read = AppCommunicate::appCommunicateDataForAppID("hjbbbb");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->command(), 2040u);
  EXPECT_EQ(read->fileData, (platform::Data{7, 7}));
  EXPECT_EQ(AppCommunicate::appCommunicateDataForAppID("hjaaaa"), nullptr);  // the read cleared both
}

TEST(PvqURLArgument, EscapingAndUnescaping) {
  // Separators are escaped as well, which suits a single value. The accented letter becomes two
  // escapes because it takes two bytes in UTF-8.
  EXPECT_EQ(PvqURLArgument::stringByEscapingForURLArgument(" &=/é"), "%20%26%3D%2F%C3%A9");
  // This variant suits text that is already a URL: the separators and the existing %41 stay, and
  // only the space is escaped.
  EXPECT_EQ(PvqURLArgument::stringByEscapingForURLArgumentOnly(" &=%41"), "%20&=%41");
  // A plus means a space, so pluses must be replaced before percent escapes are decoded. The other
  // way round, %2B would first become a plus and then wrongly a space.
  EXPECT_EQ(PvqURLArgument::stringByUnescapingFromURLArgument("a+b%2B"), "a b+");
  // The input holds literal backslashes. Each \x41, with a small or a capital x, ends as "A", and
  // the plus ends as a space.
  EXPECT_EQ(PvqURLArgument::stringByEncodeByJsonAndUrlEncode("\\x41\\X41+"), "AA ");
  // A lone FF byte is not valid UTF-8, so there is no result at all.
  EXPECT_EQ(PvqURLArgument::stringByUnescapingFromURLArgument("%FF"), std::nullopt);
  EXPECT_EQ(PeloryApiUtil::getPeloryUrl("x", ""), PeloryApiUtil::getPeloryUrl("x"));
  EXPECT_FALSE(PeloryApiUtil::isVersionAtLeast7("6.1.3"));
  EXPECT_TRUE(PeloryApiUtil::isVersionAtLeast7("7.0"));
}

TEST(PeloryApiUtil, SDKVersionWithoutTheMessagingApp) {
  testsupport::TemporaryFolder folder;
  // Points the pasteboards at a new, empty folder, so the answer cannot depend on what other tests
  // or the machine have stored.
  platform::Pasteboard::setStoreDirectory(folder / "pasteboards");
  EXPECT_EQ(PeloryApiUtil::getSDKVersion(), "");
  // The store directory is a process-wide setting, so it is reset while the folder still exists.
  platform::Pasteboard::setStoreDirectory({});
}
