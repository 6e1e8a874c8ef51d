// The messaging-app sign-in of the adapter: the messaging app's answer through our scheme, then
// the platform's token, profile and head-picture answers and the map user server's session, each
// served by a test server on 127.0.0.1 whose answers the cases choose; what reaches the delegate,
// what is kept in the secret store, and what is asked of the servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/alert_view.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/sdk/dunami/app_communicate.hpp"
#include "tests/share/sdk/dunami/dunami_test_support.hpp"
#include "tests/support/memory_secret_store.hpp"

using namespace platform;

namespace {

using MemoryStore = testsupport::MemorySecretStore;

// Runs the adapter's sign-in in one process, with the test playing the messaging app and a local
// server playing both remote services. startSignIn() takes the state out of the outgoing request
// and comeBack() returns it with a code; the manager then fetches tokens and profile, and after
// those the head picture and the map session side by side. DunamiStates records the progress the
// delegate hears. Managers from make() share one store and one connection pool, so a second
// manager acts as the next launch and an empty pool shows that the requests have ended.
class DunamiStates : public DunamiSDKManagerDelegate {
 public:
  void notifyPeloryLoginState(DunamiSDKManager&, int state) override { heard.push_back(state); }
  std::vector<int> heard;
};

testsupport::HTTPTestResponse jsonAnswer(std::string body) {
  testsupport::HTTPTestResponse response;
  response.headers = {{"Content-Type", "application/json"}};
  response.body = std::move(body);
  return response;
}

class DunamiSignIn : public ::testing::Test {
 protected:
  // Both server settings point at the same test server, so requests are told apart by path, with
  // "/" being the map user server. One test calls this again in its loop to bring back the good
  // answers.
  void SetUp() override {
    UserDefaults::resetStandardForTesting();
    auto& settings = Settings::shared();
    settings.setOverrideForTesting(std::string(kDunamiApiServerSetting), Value(server_.url("/")));
    settings.setOverrideForTesting(std::string(kMapUserServerSetting), Value(server_.url("/")));
    const auto png = Image::withColor(Color::rgba(0.8, 0.2, 0.2), {8, 8})->pngData();
    testsupport::HTTPTestResponse face;
    face.headers = {{"Content-Type", "image/png"}};
    face.body.assign(png->begin(), png->end());
    server_.route("/face", face);
    answer("/sns/oauth2/access_token",
           R"({"access_token":"AT1","expires_in":7200,"refresh_token":"RT1","openid":"OPENID1","scope":"snsapi_userinfo"})");
    answer("/sns/userinfo", R"({"openid":"OPENID1","nickname":"样例用户","sex":1,"province":"Anhui","city":"Hefei",)"
                            R"("country":"CN","headimgurl":")" + server_.url("/face?uin=20001") + R"("})");
    // Type 2 is the kind of session the sign-in accepts; a later case sends type 1 and expects a
    // failure.
    answer("/", R"({"info":{"error":0,"type":2},"detail":{"nick":"样例用户","session_id":"S1","user_id":"U1","face":"f"}})");
    // The renewed token is AT2 while the first is AT1, so a test can tell which of the two answers
    // was used.
    answer("/sns/oauth2/refresh_token", R"({"access_token":"AT2","expires_in":7200,"refresh_token":"RT1","openid":"OPENID1"})");
  }
  // Overrides and the current clock are process-wide. One test installs a manual clock, which
  // would otherwise stay in force for the tests after it.
  void TearDown() override {
    Settings::shared().clearOverridesForTesting();
    Clock::setCurrent(nullptr);
  }
  void answer(const std::string& path, std::string body) { server_.route(path, jsonAnswer(std::move(body))); }

  std::shared_ptr<DunamiSDKManager> make() {
    auto manager = DunamiSDKManager::create(store_, pool_);
    manager->setDunamiSDKManagerDelegate(states_);
    return manager;
  }
  // Asks the messaging app, and reads the state it was sent on the pasteboard.
  std::string startSignIn(DunamiSDKManager& manager) {
    EXPECT_TRUE(manager.loginPelory());
    auto request = AppCommunicate::appCommunicateDataForAppID(DunamiSDKManager::appId());
    EXPECT_TRUE(request);
    // The expectation above does not stop the function, and a fatal assertion cannot be used in
    // one that returns a value, so this return keeps the null request from being dereferenced.
    if (!request) return {};
    EXPECT_EQ(request->command(), uint32_t{HJCommandAuthRequest});
    EXPECT_EQ(request->propertList()["scope"].asString(), "snsapi_userinfo");
    return request->propertList()["state"].asString();
  }
  bool comeBack(DunamiSDKManager& manager, const std::string& query) {
    return manager.handleURL(DunamiSDKManager::appId() + "://oauth?" + query);
  }
  std::set<std::string> paths() const {
    std::set<std::string> seen;
    for (const auto& request : server_.requests()) seen.insert(request.path);
    return seen;
  }
  // Returns false when 10 seconds pass without the condition holding. Callers that ignore the
  // result rely on the expectations after it to show the failure.
  bool settle(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 10.0); }

  DunamiSandbox sandbox_;
  testsupport::TemporarySandbox files_;
  testsupport::HTTPTestServer server_;
  GVConnectionPool pool_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<DunamiStates> states_ = std::make_shared<DunamiStates>();
};

TEST_F(DunamiSignIn, TheWholeChainFromTheMessagingAppsCodeToTheMapServerSession) {
  auto manager = make();
  ASSERT_TRUE(manager->isAvailable());
  const std::string state = startSignIn(*manager);
  EXPECT_TRUE(state.starts_with("dunamiloginstate"));
  EXPECT_GT(state.size(), std::string("dunamiloginstate").size()) << "each sign-in has a state of its own";
  ASSERT_TRUE(comeBack(*manager, "code=CODE1&state=" + state));
  ASSERT_TRUE(settle([&] { return states_->heard.size() >= 5; })) << testing::PrintToString(states_->heard);
  // In the order the cases of this file bear out: 1 the code was accepted, 2 the tokens came, 3
  // the profile came. Then 4 for the head picture and 5 for the map session arrive in either
  // order, so those two are compared as a set. 7 is a failed sign-in.
  ASSERT_EQ(std::vector<int>(states_->heard.begin(), states_->heard.begin() + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::set<int>(states_->heard.begin() + 3, states_->heard.end()), (std::set<int>{4, 5}));

  const auto requests = server_.requests();
  // Token, profile, head picture and session. Only the first two have a fixed place, so the
  // session request is found below by its POST method instead of its index.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/sns/oauth2/access_token?appid=" + DunamiSDKManager::appId() +
                                    "&secret=" + Settings::shared().string("DunamiAppSecret") +
                                    "&code=CODE1&grant_type=authorization_code");
  EXPECT_EQ(requests[1].target, "/sns/userinfo?access_token=AT1&openid=OPENID1");
  for (const auto& request : requests) {
    if (request.method != "POST") continue;
    EXPECT_TRUE(request.target.starts_with("/?s=2&action=login")) << request.target;
    EXPECT_EQ(request.body, "openid=OPENID1&access_token=AT1&refresh_token=RT1&hj_appid=" + DunamiSDKManager::appId());
  }

  EXPECT_TRUE(manager->isPeloryLogined());
  EXPECT_TRUE(manager->isMapServerLogined());
  EXPECT_FALSE(manager->isLoginningMapServer());
  ASSERT_TRUE(manager->peloryUserInfo()->headImage);
  EXPECT_TRUE(std::filesystem::exists(manager->peloryUserInfo()->headImageFullPath));
  // A new start (the next launch) finds everything in the secret store and asks nothing.
  const size_t asked = server_.requestCount();
  auto again = make();
  EXPECT_TRUE(again->isPeloryLogined());
  EXPECT_EQ(again->peloryUserInfo()->nickName, "样例用户");
  EXPECT_EQ(again->peloryUserInfo()->kxSessionID, "S1");
  EXPECT_EQ(again->peloryUserInfo()->kxUserID, "U1");
  EXPECT_TRUE(again->peloryUserInfo()->headImage);
  // Gives an unwanted request time to reach the server; compared at once, the count would match
  // even if one were on its way.
  RunLoop::main().runFor(0.2);
  EXPECT_EQ(server_.requestCount(), asked);

  again->logoutPelory();
  EXPECT_FALSE(again->isPeloryLogined());
  EXPECT_FALSE(again->isMapServerLogined());
  // Items may remain in the store after signing out, provided that a new manager does not count as
  // signed in because of them.
  EXPECT_TRUE(store_->items.empty() || !make()->isPeloryLogined());
}

TEST_F(DunamiSignIn, AnswersThatAreNotOursOrRefusedSendNothing) {
  auto manager = make();
  struct Case {
    const char* name;
    // The state is new for each sign-in, so a query that must match it can only be built once the
    // request has gone out.
    std::function<std::string(const std::string& state)> query;
    // With the right state a refusal or a missing code is a failed sign-in, 7. With a wrong or
    // absent state the answer is not taken as ours and the delegate hears nothing, though
    // handleURL still returns true.
    std::vector<int> heard;
  };
  const std::vector<Case> cases = {
      {"refused in the messaging app", [](const std::string& s) { return "code=authdeny&state=" + s; }, {7}},
      {"no code", [](const std::string& s) { return "state=" + s; }, {7}},
      {"another state", [](const std::string&) { return std::string("code=C&state=dunamiloginstate"); }, {}},
      {"no state", [](const std::string&) { return std::string("code=C"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    states_->heard.clear();
    const std::string state = startSignIn(*manager);
    EXPECT_TRUE(comeBack(*manager, c.query(state)));
    EXPECT_EQ(states_->heard, c.heard);
  }
  // An answer with no sign-in waiting, and a second delivery of one already taken.
  states_->heard.clear();
  EXPECT_TRUE(comeBack(*manager, "code=C&state=dunamiloginstate0011223344556677"));
  const std::string state = startSignIn(*manager);
  EXPECT_TRUE(comeBack(*manager, "code=authdeny&state=" + state));
  // The refusal just before used this state up, so the same state with a valid-looking code is
  // ignored and the list keeps its single 7.
  EXPECT_TRUE(comeBack(*manager, "code=C&state=" + state));
  EXPECT_EQ(states_->heard, std::vector<int>{7});
  RunLoop::main().runFor(0.2);
  // Several of these answers carried a code, yet none was exchanged: the state is checked before
  // anything is asked of the platform.
  EXPECT_EQ(server_.requestCount(), 0u);
  EXPECT_TRUE(store_->items.empty());
}

TEST_F(DunamiSignIn, ErrorAnswersOfThePlatformAndTheMapServerFailTheSignIn) {
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    std::vector<int> heard;
    bool tokensKept;
  };
  const std::vector<Case> cases = {
      {"a refused code", "/sns/oauth2/access_token", R"({"errcode":40029,"errmsg":"invalid code"})", {1, 7}, false},
      {"a token answer that is no object", "/sns/oauth2/access_token", "[1]", {1}, false},
      {"a refused profile", "/sns/userinfo", R"({"errcode":42001})", {1, 2, 7}, true},
      {"a session of the other kind", "/", R"({"info":{"error":0,"type":1},"detail":{"session_id":"S"}})", {1, 2, 3, 4, 7}, true},
      {"a session answer without detail", "/", R"({"info":{"error":0,"type":2}})", {1, 2, 3, 4, 7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores every good answer, since the server is shared by all the cases and the previous one
    // replaced a route. It has to come before the case's own answer is put in.
    SetUp();
    answer(c.path, c.body);
    // Cleared before make(), because a manager reads the store when it is created and would start
    // with the previous case's tokens.
    store_->items.clear();
    states_->heard.clear();
    auto manager = make();
    ASSERT_TRUE(comeBack(*manager, "code=C&state=" + startSignIn(*manager)));
    // Counting the states is not enough, as a request may still be running when the last expected
    // one is heard; the pool must be empty too. The short run afterwards lets a surplus state show
    // itself.
    settle([&] { return states_->heard.size() >= c.heard.size() && pool_.tasks().empty(); });
    RunLoop::main().runFor(0.1);
    // The sort starts at index 3, so {1, 2, 3, 7, 4} becomes {1, 2, 3, 4, 7}. For a shorter list
    // such as {1, 7} the start is capped at its size and nothing is sorted.
    auto heard = states_->heard;
    // The head picture and the session come side by side: only the order of 3 and what follows is fixed.
    std::sort(heard.begin() + std::min<size_t>(heard.size(), 3), heard.end());
    EXPECT_EQ(heard, c.heard);
    EXPECT_FALSE(manager->isMapServerLogined());
    EXPECT_FALSE(manager->isLoginningMapServer());
    // Tokens are kept as soon as the platform has given them; a profile or session that fails
    // later does not take them away.
    EXPECT_EQ(!manager->peloryUserInfo()->accessToken.empty(), c.tokensKept);
  }
}

TEST_F(DunamiSignIn, OneMapServerSignInAtATimeAndAFailedRequestChangesNothing) {
  auto manager = make();
  // A reference into the manager's own record: filling in the tokens here skips the messaging app
  // and goes straight to the map server step.
  auto& info = *manager->peloryUserInfo();
  info.accessToken = "AT1";
  info.openId = "OPENID1";
  info.refreshToken = "RT1";
  testsupport::HTTPTestResponse slow = jsonAnswer(R"({"info":{"error":0,"type":2},"detail":{"session_id":"S1","user_id":"U1"}})");
  // Holds the first request open for 0.3 seconds, so the second submit surely finds it running and
  // is dropped, leaving the count at 1.
  slow.delayBeforeHead = 0.3;
  server_.route("/", slow);
  manager->submitLoginMapServerNetRequest();
  manager->submitLoginMapServerNetRequest();
  ASSERT_TRUE(settle([&] { return manager->isMapServerLogined(); }));
  EXPECT_EQ(server_.requestCount(), 1u);
  // Being signed in does not block a new request, only a running one does, so this submit brings
  // the count to 2.
  manager->submitLoginMapServerNetRequest();
  ASSERT_TRUE(settle([&] { return server_.requestCount() == 2 && !manager->isLoginningMapServer(); }));

  // The server goes wrong: an alert, the flag cleared, what is stored stays.
  testsupport::HTTPTestResponse broken;
  broken.status = 500;
  server_.route("/", broken);
  manager->submitLoginMapServerNetRequest();
  ASSERT_TRUE(settle([&] { return manager->alertView() != nullptr; }));
  EXPECT_EQ(manager->alertView()->message(), "网络故障，请稍后重试!");
  EXPECT_EQ(manager->alertView()->buttonTitleAtIndex(manager->alertView()->cancelButtonIndex()), "我知道了");
  EXPECT_FALSE(manager->isLoginningMapServer());
  // The S1 from the earlier sessions outlives the server's error.
  EXPECT_EQ(info.kxSessionID, "S1");
  EXPECT_EQ(states_->heard, (std::vector<int>{5, 5})) << "the two sessions, nothing for the failure";
  manager->alertView()->dismissWithClickedButtonIndex(0, false);
}

TEST_F(DunamiSignIn, AtStartTokensAreRenewedOnlyWhenExpiredAndASessionOnlyWhenMissing) {
  // The clock counts from 1970 and the stored times from 2001. Adding the difference makes the
  // present exactly 1,000,000 in stored time, the value of now below.
  auto clock = std::make_shared<ManualClock>(kTimeIntervalBetween1970And2001 + 1'000'000);
  Clock::setCurrent(clock);
  const double now = 1'000'000;
  struct Case {
    const char* name;
    int32_t expiresIn;
    // Seconds since the tokens were issued. An age of 6300 out of 7200 leaves 900 seconds and is
    // already treated as expired, so tokens are renewed ahead of their real end; an age of 100 is
    // left alone.
    double tokenAge;
    bool session;
    std::set<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"usable with a session", 7200, 100, true, {}},
      {"no lifetime never expires", 0, 1e7, true, {}},
      {"usable without a session", 7200, 100, false, {"/"}},
      {"expired: renewed, then the session", 7200, 6300, true, {"/sns/oauth2/refresh_token", "/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->items.clear();
    GVPeloryUserInfo stored(store_);
    stored.accessToken = "AT1";
    stored.openId = "OPENID1";
    stored.refreshToken = "RT1";
    stored.expiresIn = c.expiresIn;
    stored.time = now - c.tokenAge;
    // Tokens and session are saved by separate calls, which lets a case store tokens without a
    // session. All of it must be written before make(), as the manager decides at its start what
    // to ask for.
    stored.savePeloryInfo();
    if (c.session) {
      stored.kxSessionID = "S0";
      stored.kxUserID = "U0";
      stored.kxSessionIDTime = now - 100;
      stored.saveKXSessionID();
    }
    // The server's record grows over the cases, so each one looks only at the requests from this
    // index on.
    const size_t before = server_.requestCount();
    auto manager = make();
    // Runs first so that the manager can submit its requests; the pool is also empty before
    // anything has begun, and the wait below would end at once.
    RunLoop::main().runFor(0.3);
    settle([&] { return pool_.tasks().empty(); });
    std::set<std::string> asked;
    const auto requests = server_.requests();
    for (size_t i = before; i < requests.size(); ++i) asked.insert(requests[i].path);
    EXPECT_EQ(asked, c.asked);
    if (c.asked.count("/sns/oauth2/refresh_token")) {
      // A renewal replaces the access token and also asks for a new session, even though the
      // stored S0 was only 100 seconds old.
      EXPECT_EQ(manager->peloryUserInfo()->accessToken, "AT2");
    }
  }

  // A refused renewal forgets the tokens.
  answer("/sns/oauth2/refresh_token", R"({"errcode":40030})");
  GVPeloryUserInfo stored(store_);
  stored.accessToken = "AT1";
  stored.openId = "OPENID1";
  stored.refreshToken = "RT1";
  stored.expiresIn = 7200;
  // An age of 7000 is past the 6300 that already led to a renewal above, so this start is certain
  // to ask for one.
  stored.time = now - 7000;
  stored.savePeloryInfo();
  auto manager = make();
  settle([&] { return manager->peloryUserInfo()->accessToken.empty(); });
  EXPECT_EQ(manager->peloryUserInfo()->checkPeloryInfoType(), GVPeloryUserInfo::NoTokens);
  // A new manager reads the store afresh, which shows that the tokens are gone there and not only
  // from the first manager's memory.
  EXPECT_FALSE(make()->peloryUserInfo()->checkPeloryInfoType());
}

TEST_F(DunamiSignIn, SigningOutWhileTheSessionIsAskedForKeepsNothing) {
  auto manager = make();
  testsupport::HTTPTestResponse slow = jsonAnswer(R"({"info":{"error":0,"type":2},"detail":{"session_id":"S1","user_id":"U1"}})");
  slow.delayBeforeHead = 0.3;
  server_.route("/", slow);
  ASSERT_TRUE(comeBack(*manager, "code=C&state=" + startSignIn(*manager)));
  // Signing out must happen while the request is in flight. The 0.3 second delay keeps that moment
  // open, and this wait finds it.
  ASSERT_TRUE(settle([&] { return manager->isLoginningMapServer(); }));
  manager->logoutPelory();
  // Twice the server's delay, so a late answer has had time to arrive and would have brought the
  // session back if it were still accepted.
  RunLoop::main().runFor(0.6);
  EXPECT_FALSE(manager->isPeloryLogined());
  EXPECT_FALSE(manager->isMapServerLogined());
  EXPECT_FALSE(make()->isMapServerLogined());
}

TEST_F(DunamiSignIn, TheSignInIsMainThreadOnly) {
  if (!kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // This style runs the test program afresh for each death check instead of only forking, which
  // matters because the statements start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto manager = make();
  // The join keeps the statement from ending before the other thread has made its call, so the
  // check's message appears inside the death test.
  EXPECT_DEATH(std::thread([&] { manager->loginPelory(); }).join(),
               "DunamiSDKManager::loginPelory must be called on the main thread");
  EXPECT_DEATH(std::thread([&] { manager->logoutPelory(); }).join(),
               "DunamiSDKManager::logoutPelory must be called on the main thread");
}

}  // namespace
