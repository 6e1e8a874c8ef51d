// The sign-in's own open API calls (the open id behind a token, the login statistics) travel as
// the SDK's requests: their script-wrapped answers are read, and each call ends exactly once,
// whatever the answer.
#include "tests/openplatform/oauth/sign_in_fixture.hpp"

using namespace signintest;
using platform::Value;

TEST_F(SignInTest, ATokenFromADialogGetsItsOpenIdAndOneOutcome) {
  installPartner({"mkxopensdkssologin"}, "answer");
  RecordingSession first;
  std::string token;
  {
    CorvathOAuth oauth(kAppId, &first, seams());
    oauth.logout(nullptr);
    ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
    ASSERT_TRUE(waitFor([&] { return !first.heard.empty(); }));
    ASSERT_TRUE(oauth.accessToken());
    token = *oauth.accessToken();
    oauth.logout(nullptr);
  }
  struct Case {
    std::string token;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {token, {"didLogin"}},
      // The service answers an unknown token with a wrapped error: a failed sign-in, told once.
      {"not-a-token", {"didNotLogin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    RecordingSession session;
    CorvathOAuth oauth(kAppId, &session, seams());
    oauth.corvathDialogLogin(c.token, platform::Clock::current()->wallTime() + 3600);
    ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
    loop().runFor(0.3);  // a second outcome of the same call would land here
    EXPECT_EQ(session.heard, c.heard);
    if (c.heard == std::vector<std::string>{"didLogin"}) {
      EXPECT_EQ(oauth.openId().value_or(""), openIdOfToken(token));
    }
    oauth.logout(nullptr);
  }
}

TEST(SignInApiClient, AFailedCallEndsOnceWithItsError) {
  CorvathRequestApiClient client;
  const int64_t first = client.nextSequence();
  EXPECT_GT(client.nextSequence(), first) << "numbered by the open API calls' counter";
  std::vector<platform::Result<std::string>> outcomes;
  // Nothing listens on port 1 of the loopback.
  client.get("http://127.0.0.1:1/oauth2.0/m_me", Value::dictionary({{"access_token", "x"}}), 7,
             [&](int64_t sequence, platform::Result<std::string> text) {
               EXPECT_EQ(sequence, 7);
               outcomes.push_back(std::move(text));
             });
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !outcomes.empty(); }, 30));
  platform::RunLoop::main().runFor(0.3);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].ok());
}
