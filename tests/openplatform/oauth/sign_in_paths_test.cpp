// Sign-in through each path against the service: a maker's app played by the partner program
// (the request and the answer on a pasteboard, two URL openings), the in-app page, the browser;
// the session lands in the secret store and the session delegate hears the outcome. Answers we
// did not ask for, replays, damaged answers and a partner that never answers are refused or end
// the sign-in.
#include "tests/openplatform/oauth/sign_in_fixture.hpp"

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "platform/foundation/keyed_archive.hpp"

using namespace signintest;
using platform::Value;


// The sign-in tests build a facade over the fixture's memory secret store, start a sign-in and run
// the main loop until the recording delegate hears an outcome, then compare the heard list, the
// stored session and the pending-answer state. What is installed decides the path: partner schemes
// lead to the pasteboard exchange, an empty list with a window factory to the in-app page, and an
// empty list with an http handler to the browser. The secret store and the list of returned URLs
// live as long as the fixture, so tests that loop over cases log out before each sign-in. The
// pending answer is static state in OpenApi, not part of one facade.
TEST_F(SignInTest, ThroughAMakersAppTheAnswerComesBackOnThePasteboardOnce) {
  struct Case {
    const char* app;
    std::vector<std::string> schemes;
    bool general;
  };
  const std::vector<Case> cases = {
      {"messenger (named pasteboard)", {"mkxopensdkssologin", "mkx"}, false},
      {"social-space app (general pasteboard)", {"mmarfoopensdkapiv2", "mmarfoopensdkapi", "mmarfoopensdk", "zozudo"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app);
    installPartner(c.schemes, "answer");
    RecordingSession session;
    CorvathOAuth oauth(kAppId, &session, seams());
    oauth.logout(nullptr);
    // The list belongs to the fixture, so without this the count of one below would include the
    // previous case's URL.
    returned.clear();
    ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info", "add_share"}, Value(), &oauth, false));
    // The answer can only be delivered while the loop runs, so the pending state is still visible
    // here, before the wait.
    ASSERT_TRUE(OpenApi::isAwaitingAnswer());
    ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); })) << partnerLog();
    EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
    ASSERT_EQ(returned.size(), 1u);
    // A find result of 0 means the URL starts with this text: our own scheme, then the answer's
    // host.
    EXPECT_EQ(returned[0].find(std::string(kOurScheme) + "://mrapp/"), 0u) << returned[0];
    EXPECT_NE(returned[0].find(c.general ? "generalpastboard=1" : "generalpastboard=0"), std::string::npos);

    // The session is in the secret store and the service knows it.
    ASSERT_TRUE(oauth.isSessionValid());
    // A second store over the same secrets reads what the facade wrote, so the match proves the
    // session was saved and not merely held in the facade.
    CorvathSessionStore stored(kAppId, secrets_);
    EXPECT_EQ(stored.accessToken(), oauth.accessToken());
    EXPECT_EQ(openIdOfToken(*oauth.accessToken()), *oauth.openId());
    // 7776000 seconds is 90 days of 86400 seconds; the 60 allow for the time the sign-in itself
    // took.
    EXPECT_NEAR(*stored.expirationDate() - platform::Clock::current()->wallTime(), 7776000.0, 60.0);
    // The answer was taken off the pasteboard.
    if (c.general) {
      // The data type is the prefix plus our scheme, here com.corvath.corvath100378214. Only the
      // general pasteboard is looked at, since the other case never writes there.
      EXPECT_FALSE(platform::Pasteboard::generalPasteboard()->dataForPasteboardType(std::string("com.corvath.") + kOurScheme));
    }
    // The same answer again is refused and reported to nobody.
    EXPECT_FALSE(CorvathOAuth::HandleOpenURL(returned[0]));
    // A report that was queued instead of made at once would be heard during this run, so the list
    // is compared only afterwards.
    loop().runFor(0.1);
    EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
    EXPECT_EQ(partnerLog().find(*oauth.accessToken()), std::string::npos);
  }
}

// Both behaviours end in didNotLogin and differ in the cancelled flag, which the recording session
// turns into the word after it. Either way the pending answer must be cleared, not only reported.
TEST_F(SignInTest, ACancelOrADamagedAnswerEndsTheSignIn) {
  struct Case {
    const char* behaviour;
    std::vector<std::string> heard;
  };
  for (const Case& c : std::vector<Case>{{"cancel", {"didNotLogin cancelled"}}, {"damage", {"didNotLogin"}}}) {
    SCOPED_TRACE(c.behaviour);
    installPartner({"mkxopensdkssologin"}, c.behaviour);
    RecordingSession session;
    CorvathOAuth oauth(kAppId, &session, seams());
    oauth.logout(nullptr);
    ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
    ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); })) << partnerLog();
    EXPECT_EQ(session.heard, c.heard);
    EXPECT_FALSE(oauth.isSessionValid());
    EXPECT_FALSE(OpenApi::isAwaitingAnswer());
  }
}

TEST_F(SignInTest, AnAnswerToARequestNeverSentIsRefused) {
  installPartner({"mkxopensdkssologin"}, "answer");
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  oauth.logout(nullptr);
  // An answer left on a pasteboard by someone else, with a return URL naming it.
  auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
  // The forged data has an open id, a token and a lifetime like a real session, so accepting it
  // would show as an access token in the last check.
  auto forged = platform::archivedDataWithRootObject(
      Value::dictionary({{"openid", "FORGED"}, {"access_token", "forged"}, {"expires_in", "3600"}}));
  ASSERT_TRUE(pasteboard->setDataForPasteboardType(*forged, "mrappDataType").ok());
  // The path names the pasteboard to read and the flag 0 says it is not the general one.
  const std::string url = std::string(kOurScheme) + "://mrapp/" + pasteboard->name() + "/0?generalpastboard=0";
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(url));
  // Nor while a real request waits, when the URL names another pasteboard.
  ASSERT_TRUE(OpenApi::saveDictionary(Value::dictionary({{"a", "b"}})));
  // The silent partner keeps the real request pending without ever answering, so anything the
  // delegate hears could only come from the forged URL.
  installPartner({"mkxopensdkssologin"}, "silent");
  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(url));
  loop().runFor(0.2);
  EXPECT_TRUE(session.heard.empty());
  EXPECT_FALSE(oauth.accessToken());
}

TEST_F(SignInTest, APartnerThatNeverAnswersTimesOut) {
  auto clock = std::make_shared<platform::ManualClock>(1.7e9);
  // The manual clock must be in place before the sign-in starts, so that its time limit is
  // measured on it; the fixture restores the real clock afterwards.
  platform::Clock::setCurrent(clock);
  installPartner({"mkxopensdkssologin"}, "silent");
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  oauth.logout(nullptr);
  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  clock->advance(119);
  loop().runUntilIdle();
  EXPECT_TRUE(session.heard.empty());
  // 119 seconds pass without an outcome and 119 + 2 = 121 bring one, which places the limit
  // between the two without any real waiting.
  clock->advance(2);
  loop().runUntilIdle();
  EXPECT_EQ(session.heard, std::vector<std::string>{"didNotLogin"});
  EXPECT_FALSE(OpenApi::isAwaitingAnswer());
}

TEST_F(SignInTest, WithoutAPartnerTheInAppPageSignsIn) {
  installPartner({}, "answer");
  std::shared_ptr<WalkingWindow> window;
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled in the page" : "signed in in the page");
    // The factory is set again in each pass because it hands this pass's cancel to the window. It
    // also keeps the window in the outer variable, so the test can read which URLs it loaded.
    setCorvathWebWindowFactory([&] { return window = std::make_shared<WalkingWindow>(cancel); });
    RecordingSession session;
    CorvathOAuth oauth(kAppId, &session, seams());
    // The second pass shares the secret store with the first, whose saved session would otherwise
    // make the check for no valid session fail.
    oauth.logout(nullptr);
    ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
    EXPECT_FALSE(OpenApi::isAwaitingAnswer());
    ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
    if (cancel) {
      EXPECT_EQ(session.heard, std::vector<std::string>{"didNotLogin cancelled"});
      EXPECT_FALSE(oauth.isSessionValid());
      continue;
    }
    EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
    ASSERT_TRUE(oauth.isSessionValid());
    EXPECT_EQ(openIdOfToken(*oauth.accessToken()), *oauth.openId());
    EXPECT_EQ(CorvathSessionStore(kAppId, secrets_).openId(), oauth.openId());
    EXPECT_NE(window->loaded.at(0).find("oauth2.0/m_authorize?response_type=token&client_id=100378214"), std::string::npos);
    // The window records the page first and the redirect second, so entry 1 is the Location the
    // service sent after the form was submitted.
    EXPECT_EQ(window->loaded.at(1).find("auth://"), 0u);
  }
}

TEST_F(SignInTest, TheBrowserFollowsTheRedirectBackToUs) {
  installPartner({}, "answer");
  // The test browser: opens the page, signs in as the user, follows the redirect to our scheme.
  std::vector<std::string> browsed;
  platform::URLSchemeRegistry::shared().registerScheme("http", [&](const std::string& url) {
    browsed.push_back(url);
    // Submitting later on the main queue lets authorizeWithPermissions return first, as with a
    // separate browser, so the opened URL can be checked before any answer exists.
    platform::MainQueue::async([url] {
      const std::string location = submitSignInPage(url, "map2024", false);
      if (!location.empty()) platform::URLSchemeRegistry::shared().openURL(location);
    });
    return true;
  });
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  oauth.logout(nullptr);
  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  ASSERT_EQ(browsed.size(), 1u);
  EXPECT_NE(browsed[0].find("token_key="), std::string::npos);
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
  EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
  ASSERT_TRUE(oauth.isSessionValid());
  // The token arrived scrambled with this sign-in's key and was unscrambled.
  EXPECT_EQ(openIdOfToken(*oauth.accessToken()), *oauth.openId());
  ASSERT_EQ(returned.size(), 1u);
  // The token must not be readable in the URL that came back, since it travels there only in
  // scrambled form.
  EXPECT_EQ(returned[0].find(*oauth.accessToken()), std::string::npos);
  // The same answer again finds no sign-in waiting.
  EXPECT_FALSE(CorvathOAuth::HandleOpenURL(returned[0]));
  EXPECT_EQ(session.heard.size(), 1u);
}

TEST_F(SignInTest, AnExistingSessionCountsAsSignedIn) {
  installPartner({"mkxopensdkssologin"}, "answer");
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  oauth.logout(nullptr);
  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
  // Cleared so that the next wait ends on the outcome of authorize and not on the one already
  // heard.
  session.heard.clear();
  // authorize: asks the login statistics first; a live session needs no app and no window.
  installPartner({}, "answer");
  ASSERT_TRUE(oauth.authorize({"get_user_info"}));
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
  EXPECT_EQ(session.heard, std::vector<std::string>{"didLogin"});
  EXPECT_FALSE(OpenApi::isAwaitingAnswer());
}

TEST_F(SignInTest, AStoryIsPublishedThroughTheSocialSpaceApp) {
  installPartner({"mmarfoopensdkapi", "mmarfoopensdk"}, "answer");
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  Value story = Value::dictionary({{"title", "天安门"}, {"summary", "广场"}, {"url", "http://127.0.0.1/"}});
  // The share starts through the static OpenApi and the facade is never called here, but it must
  // exist: it is what connects the session delegate to the returning answer.
  ASSERT_TRUE(OpenApi::shareWithMarfoWithData(story));
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); })) << partnerLog();
  EXPECT_EQ(session.heard, std::vector<std::string>{"sendStoryResponse"});
  ASSERT_EQ(session.responses.size(), 1u);
  EXPECT_EQ(session.responses[0]["jsonResponse"]["ret"].asInt(), 1 - 1);
  // The story id is the MD5 of title, summary and address joined by line feeds, so a match shows
  // that the Chinese text reached the partner unchanged.
  EXPECT_EQ(session.responses[0]["jsonResponse"]["storyid"].asString(), CorvathApiUtil::md5("天安门\n广场\nhttp://127.0.0.1/"));
  EXPECT_NE(partnerLog().find("command 1 \"天安门\" answered published"), std::string::npos);
}

TEST_F(SignInTest, AWrongPasswordGetsNoToken) {
  installPartner({}, "answer");
  std::shared_ptr<WalkingWindow> window;
  // With a wrong password the service does not answer 302, so submitSignInPage returns an empty
  // string and the window reports a load error. The facade turns that into a plain didNotLogin,
  // without the cancelled flag.
  setCorvathWebWindowFactory([&] { return window = std::make_shared<WalkingWindow>(false, "wrong"); });
  RecordingSession session;
  CorvathOAuth oauth(kAppId, &session, seams());
  oauth.logout(nullptr);
  ASSERT_TRUE(oauth.authorizeWithPermissions({"get_user_info"}, Value(), &oauth, false));
  ASSERT_TRUE(waitFor([&] { return !session.heard.empty(); }));
  EXPECT_EQ(session.heard, std::vector<std::string>{"didNotLogin"});
  EXPECT_FALSE(oauth.accessToken());
  // The page came back with its error instead of a redirect.
  const std::string again = platform::Settings::shared().string("OpenPlatformAuthServer") + "oauth2.0/m_authorize";
  platform::URLRequest post(again);
  const std::string form = "client_id=100378214&redirect_uri=auth%3A%2F%2Fx&account=sample&password=wrong";
  post.setHTTPBody(platform::Data(form.begin(), form.end()));
  auto answer = platform::URLConnection::sendSynchronousRequest(post);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->response.statusCode(), 200);
  EXPECT_NE(std::string(answer->data.begin(), answer->data.end()).find("id=\"error\""), std::string::npos);
}

TEST_F(SignInTest, SignInThroughAnAppNeedsItsNewerSchemesFromSystemSevenOn) {
  // The messenger answers its sign-in scheme only (level 2), the social-space app up to level 4.
  installPartner({"mkxopensdkssologin", "mmarfoopensdkapi19"}, "answer");
  struct Case {
    const char* systemVersion;
    bool messenger, socialSpace;
  };
  // 10.3 is there because versions must be compared as numbers: as text it would sort before 7.0
  // and pass for an older system.
  for (const Case& c : {Case{"6.1", true, true}, Case{"7.0", false, false}, Case{"10.3", false, false}}) {
    platform::Settings::shared().setOverrideForTesting("SystemVersion", Value(c.systemVersion));
    EXPECT_EQ(CorvathOAuth::iphoneKXSupportSSOLogin(), c.messenger) << c.systemVersion;
    EXPECT_EQ(CorvathOAuth::iphoneMarfoSupportSSOLogin(), c.socialSpace) << c.systemVersion;
  }
  platform::Settings::shared().setOverrideForTesting("SystemVersion", Value());
}
