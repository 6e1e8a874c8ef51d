// Around a sign-in: the network watch while a sign-in window is up (a lost network ends it with
// one alert), the incremental authorisation that ends as an update of the
// session, and the table of app-to-app requests.
#include "tests/openplatform/oauth/sign_in_fixture.hpp"

#include "openplatform/apprequest/corvath_req_mgr.hpp"
#include "openplatform/oauth/corvath_incr_auth_logic.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/panel_presenter.hpp"

using namespace signintest;
using platform::Value;

namespace {

class UpdateSession : public RecordingSession {
 public:
  void corvathDidUpdate(CorvathOAuth&) override { heard.push_back("didUpdate"); }
  void corvathFailedUpdate(int reason) override { heard.push_back("failedUpdate " + std::to_string(reason)); }
};

// A sign-in window that stays up until closed.
class OpenWindow : public CorvathWebWindow {
 public:
  // Opens only if the delegate accepts the URL, and then loads nothing, so no outcome can arrive
  // while a test changes the network.
  void load(const std::string& url, const std::string&, CorvathWebWindowDelegate* delegate) override {
    open_ = delegate->webWindowShouldStartLoad(url);
  }
  // Unlike WalkingWindow, closing does not tell the delegate, so what a test hears cannot come
  // from here.
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  void evaluateScript(const std::string&) override {}

 private:
  bool open_ = false;
};

// Open panels are shared by the whole process and may be of other kinds; the cast keeps just the
// alerts.
std::vector<std::shared_ptr<platform::AlertView>> alerts() {
  std::vector<std::shared_ptr<platform::AlertView>> found;
  for (const auto& panel : platform::PanelPresenter::openPanels()) {
    if (auto alert = std::dynamic_pointer_cast<platform::AlertView>(panel)) found.push_back(alert);
  }
  return found;
}

}  // namespace

TEST_F(SignInTest, ALostNetworkWhileTheWindowIsUpShowsOneAlert) {
  auto window = std::make_shared<OpenWindow>();
  // The same window is returned each time, so the test can ask it whether a sign-in opened it.
  setCorvathWebWindowFactory([window] { return window; });
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());

  // No network at the start: no window, and the sign-in hears why.
  platform::NetworkReachability::setForcedStatus(platform::NotReachable);
  // The session is passed as the sign-in's own delegate, so it hears the missing network directly
  // and not through the facade.
  EXPECT_FALSE(oauth.authorizeWithCorvathAppAuthInSafari(false, {"get_user_info"}, Value(), &session));
  EXPECT_EQ(session.heard, std::vector<std::string>{"didNotNetWork"});
  EXPECT_FALSE(window->isOpen());
  EXPECT_FALSE(oauth.isWatchingNetwork());

  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  ASSERT_TRUE(oauth.authorizeWithCorvathAppAuthInSafari(false, {"get_user_info"}, Value(), &session));
  EXPECT_TRUE(window->isOpen());
  EXPECT_TRUE(oauth.isWatchingNetwork());
  // Runs for a while with the network up, to show that the watch raises no alert without cause.
  loop().runFor(1.5);
  EXPECT_TRUE(alerts().empty());

  // The monitor's change ends the watch with the alert; nothing more comes while the network
  // stays away.
  platform::NetworkReachability::setForcedStatus(platform::NotReachable);
  // Long enough for the change to be noticed and for a second alert to appear if the watch had
  // gone on.
  loop().runFor(2.5);
  EXPECT_FALSE(oauth.isWatchingNetwork());
  auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->title(), "网络错误");
  EXPECT_EQ(shown[0]->message(), "网络连接不可用。");
  ASSERT_EQ(shown[0]->numberOfButtons(), 1);
  EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), "我知道啦");
  // The alert would otherwise stay among the open panels and be counted by a later test.
  platform::PanelPresenter::dismissAll();
  loop().runFor(0.5);
}

TEST_F(SignInTest, AnIncrementalAuthorisationEndsAsAnUpdateOfTheSession) {
  {
    SCOPED_TRACE("the in-app page signs in for more permissions");
    auto window = std::make_shared<WalkingWindow>(false);
    setCorvathWebWindowFactory([window] { return window; });
    UpdateSession session;
    CorvathOAuth oauth(kAppId, &session, seams());
    // The page's ordinary login is turned into an update, so the delegate hears didUpdate and no
    // didLogin.
    ASSERT_TRUE(oauth.incrAuthWithPermissions({"add_share"}));
    ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
    EXPECT_EQ(session.heard, std::vector<std::string>{"didUpdate"});
    EXPECT_TRUE(oauth.isSessionValid());
    EXPECT_FALSE(oauth.isWatchingNetwork());
    oauth.logout(nullptr);
  }
  // Each outcome of the sign-in and what the session delegate hears (a report goes to the service).
  platform::Settings::shared().setOverrideForTesting("OpenPlatformDataReportServer", service_.address());
  struct Case {
    const char* outcome;
    std::function<void(CorvathIncrAuthLogic&)> report;
    std::string heard;
  };
  const std::vector<Case> cases = {
      {"signed in", [](CorvathIncrAuthLogic& l) { l.corvathDidLogin(); }, "didUpdate"},
      {"cancelled", [](CorvathIncrAuthLogic& l) { l.corvathDidNotLogin(true); }, "failedUpdate 2"},
      {"failed", [](CorvathIncrAuthLogic& l) { l.corvathDidNotLogin(false); }, "failedUpdate 1"},
      {"no network", [](CorvathIncrAuthLogic& l) { l.corvathDidNotNetWork(); }, "failedUpdate 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    UpdateSession session;
    CorvathOAuth oauth(kAppId, &session, seams());
    // The logic works on the facade it is given, so the facade is declared first and outlives it.
    CorvathIncrAuthLogic logic(oauth);
    logic.setReportAction("incr_auth");
    // The outcome is translated within the call, so no loop has to run before the check. For
    // example a cancel arrives as corvathDidNotLogin(true) and is heard as reason 2, while a plain
    // failure is reason 1.
    c.report(logic);
    EXPECT_EQ(session.heard, std::vector<std::string>{c.heard});
  }
}

TEST(CorvathReqMgrTest, ARequestKeepsItsKeyAndANewOneNeverReplacesAnother) {
  CorvathReqMgr& table = CorvathReqMgr::instance();
  table.resetForTesting();
  auto first = CorvathApiReq::make(1, 1, 1, 10);
  first->arrMessage.push_back(std::make_shared<CorvathImageMessageObjV1>());
  first->arrMessage.push_back(std::make_shared<CorvathTextMessageObjV1>());
  auto second = CorvathApiReq::make(1, 0, 1, 11);
  // A separate object with another first argument and no messages, to show that requests are
  // matched by their values and not by pointer.
  auto sameAsFirst = CorvathApiReq::make(2, 1, 1, 10);  // same sequence number and platform

  EXPECT_EQ(table.seqFromReq(nullptr), -1);
  const int64_t a = table.addReq(first);
  const int64_t b = table.addReq(second);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.seqFromReq(sameAsFirst), a);
  EXPECT_EQ(table.reqFromSeq(a), first);
  EXPECT_EQ(table.reqFromSeq(b), second);
  // addReq was the only call so far, so the response is made together with the request, already
  // pointing to it and with return code 0.
  ASSERT_TRUE(table.respFromSeq(a));
  EXPECT_EQ(table.respFromSeq(a)->objReq, first);
  EXPECT_EQ(table.respFromSeq(a)->nRetCode, 0);
  EXPECT_FALSE(table.respFromSeq(99));

  EXPECT_EQ(table.corvathMessageObjFromSeq(a).size(), 2u);
  EXPECT_EQ(table.corvathMessageObjFromMessageClass<CorvathImageMessageObjV1>(a).size(), 1u);
  EXPECT_TRUE(table.isContainMessageType(a, CorvathReqMgr::kMessageTypeImage));
  EXPECT_FALSE(table.isContainMessageType(a, CorvathReqMgr::kMessageTypeAudio));
  EXPECT_FALSE(table.corvathMessageObjFromMessageType(a, 3));

  // Removal matches in the same way: the lookalike takes out the entry that was added as first.
  table.rmReq(sameAsFirst);
  EXPECT_FALSE(table.reqFromSeq(a));
  EXPECT_EQ(table.reqFromSeq(b), second);
  // With one of two entries gone, a key taken from the number of entries could repeat the one
  // second still holds; for instance, with keys 0 and 1, removing 0 leaves a count of 1.
  const int64_t c = table.addReq(first);
  EXPECT_NE(c, b) << "a freed key may be given again, never one still held";
  table.resetForTesting();
}
