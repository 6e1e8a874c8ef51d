// The messaging platform's web API without sockets: the messaging app's code for a signed-in
// account, its exchange for tokens (once), the profile, the renewal, and the map user server's
// session opened with an access token; then the favourites of such a session, kept apart from
// the same person's messenger account.
#include "service/pelory_platform_service.hpp"

#include <gtest/gtest.h>

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "service/map_user_service.hpp"
#include "service/service_log.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::Value;

namespace {

// Time is passed into each call and not read from a clock, so the tests can step to the exact
// second at which a code or token ends.
constexpr int64_t kNow = 1'700'000'000;
constexpr const char* kAppId = "dunami0123456789abcdef";
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

std::vector<uint8_t> bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// An answer that does not parse becomes an empty Value, which the expectations on its members then
// report.
Value json(const ServiceAnswer& answer) {
  auto parsed = platform::parseJSON(std::string(answer.body.begin(), answer.body.end()));
  return parsed.ok() ? *parsed : Value();
}

// The platform is built anew for each test, so codes and tokens issued in one test are unknown in
// the next. The helpers follow the sign-in's order: authorize() gets a code, exchange() turns it
// into tokens, and tokens() does both.
class PeloryPlatformTest : public ::testing::Test {
 protected:
  PeloryPlatformTest() {
    loginservice::LoginAccounts accounts;
    loginservice::LoginAccount sample;
    sample.uin = 20001;
    sample.name = "sample";
    sample.nick = "样例用户";
    sample.passwordKey = loginservice::LoginAccounts::passwordKeyFor(20001, "map2024");
    accounts.put(sample);
    // The locked account has the same password, with its key computed for its own uin. Its refusal
    // therefore comes from the lock and not from a key that does not match.
    loginservice::LoginAccount locked = sample;
    locked.uin = 20004;
    locked.name = "locked";
    locked.passwordKey = loginservice::LoginAccounts::passwordKeyFor(20004, "map2024");
    locked.locked = true;
    accounts.put(locked);
    platform_ = std::make_unique<PeloryPlatformService>(std::make_shared<const loginservice::LoginAccounts>(accounts),
                                                        kAppId, kSecret);
    // Face addresses are built on this base. The tests compare them as text and fetch nothing from
    // it.
    platform_->setBaseAddress("http://127.0.0.1:1/");
  }

  // Arguments are joined into the form without escaping, so they must not contain "&", "=" or "%".
  Value authorize(const std::string& account, const std::string& password, const std::string& appId = kAppId,
                  int64_t now = kNow) {
    return json(platform_->answerAuthorize(
        bytes("appid=" + appId + "&scope=snsapi_userinfo&state=s1&account=" + account + "&password=" + password), now));
  }
  Value get(const std::string& target, int64_t now = kNow) {
    return json(platform_->answer(*ServiceRequest::parse(target), now));
  }
  // The app id is fixed here; only the secret, the code and the time can be varied to provoke a
  // refusal.
  Value exchange(const std::string& code, const std::string& secret = kSecret, int64_t now = kNow) {
    return get(std::string("/sns/oauth2/access_token?appid=") + kAppId + "&secret=" + secret + "&code=" + code +
                   "&grant_type=authorization_code",
               now);
  }
  // Signs in afresh on each call, so two calls give two separate sets of tokens for the same
  // person.
  Value tokens() { return exchange(authorize("sample", "map2024")["code"].asString()); }

  std::unique_ptr<PeloryPlatformService> platform_;
};

TEST_F(PeloryPlatformTest, TheMessagingAppGetsACodeOnlyForARightPasswordAndOurAppId) {
  const Value granted = authorize("sample", "map2024");
  EXPECT_EQ(granted["code"].asString().size(), 32u);
  // The state comes back unchanged, which lets the caller match the answer to its request.
  EXPECT_EQ(granted["state"].asString(), "s1");
  EXPECT_EQ(authorize("20001", "map2024")["code"].asString().size(), 32u) << "the uin works as the account name";
  struct Case {
    const char* name;
    std::string account, password, appId;
    int errcode;
  };
  // Three different account problems share 40003, so the answer does not reveal whether the name,
  // the password or the lock was the reason. A foreign app id has its own code, although name and
  // password are right.
  for (const Case& c : {Case{"wrong password", "sample", "map2025", kAppId, 40003},
                        Case{"unknown account", "nobody", "map2024", kAppId, 40003},
                        Case{"locked account", "locked", "map2024", kAppId, 40003},
                        Case{"another app", "sample", "map2024", "dunamiffffffffffffffff", 40013}}) {
    SCOPED_TRACE(c.name);
    const Value refused = authorize(c.account, c.password, c.appId);
    EXPECT_EQ(refused["errcode"].asInt(), c.errcode);
    EXPECT_FALSE(refused.contains("code"));
  }
}

TEST_F(PeloryPlatformTest, ACodeBuysTokensOnceWithTheRightSecretAndBeforeItExpires) {
  const std::string code = authorize("sample", "map2024")["code"].asString();
  // The wrong secret is tried first with the very code that succeeds next, which shows that a
  // failed exchange does not use the code up.
  EXPECT_EQ(exchange(code, std::string(32, '0'))["errcode"].asInt(), 40001) << "a wrong secret";
  const Value first = exchange(code);
  EXPECT_EQ(first["errcode"].asInt(), 0);
  EXPECT_EQ(first["access_token"].asString().size(), 32u);
  EXPECT_EQ(first["refresh_token"].asString().size(), 32u);
  // The two tokens must differ, since they serve different calls: one opens the profile, the other
  // only buys a renewal.
  EXPECT_NE(first["access_token"], first["refresh_token"]);
  EXPECT_EQ(first["expires_in"].asInt(), PeloryPlatformService::kAccessSeconds);
  EXPECT_EQ(first["openid"].asString().size(), 32u);
  EXPECT_EQ(exchange(code)["errcode"].asInt(), 40029) << "a code works once";
  EXPECT_EQ(exchange(std::string(32, 'f'))["errcode"].asInt(), 40029) << "a made-up code";

  const std::string late = authorize("sample", "map2024")["code"].asString();
  // The code was issued at kNow, so at kNow + kCodeSeconds its life is just over: the last second
  // is excluded. The answer is the same 40029 as for a used or unknown code.
  EXPECT_EQ(exchange(late, kSecret, kNow + PeloryPlatformService::kCodeSeconds)["errcode"].asInt(), 40029);
  // Another sign-in of the same account gets other tokens and the same open id.
  const Value second = tokens();
  EXPECT_NE(second["access_token"], first["access_token"]);
  EXPECT_EQ(second["openid"], first["openid"]);
}

TEST_F(PeloryPlatformTest, TheProfileNeedsALiveTokenOfThatOpenId) {
  const Value granted = tokens();
  const std::string token = granted["access_token"].asString(), openId = granted["openid"].asString();
  const Value profile = get("/sns/userinfo?access_token=" + token + "&openid=" + openId);
  EXPECT_EQ(profile["nickname"].asString(), "样例用户");
  EXPECT_EQ(profile["openid"].asString(), openId);
  EXPECT_EQ(profile["headimgurl"].asString(), "http://127.0.0.1:1/face?uin=20001");
  // The default of -1 makes a missing errcode fail, where a default of 0 would look like success.
  EXPECT_EQ(get("/sns/auth?access_token=" + token + "&openid=" + openId)["errcode"].asInt(-1), 0);
  // A live token with another open id, an unknown token with the right open id, and no token at
  // all are refused alike with 42001.
  for (const std::string& target : {"/sns/userinfo?access_token=" + token + "&openid=" + std::string(32, 'A'),
                                    "/sns/userinfo?access_token=" + std::string(32, '0') + "&openid=" + openId,
                                    "/sns/userinfo?openid=" + openId}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(get(target)["errcode"].asInt(), 42001);
  }
  // The same target that worked above fails once exactly kAccessSeconds have passed since the
  // exchange.
  EXPECT_EQ(get("/sns/userinfo?access_token=" + token + "&openid=" + openId, kNow + PeloryPlatformService::kAccessSeconds)["errcode"].asInt(),
            42001);
}

TEST_F(PeloryPlatformTest, ARenewalReplacesTheAccessTokenAndKeepsTheRefreshToken) {
  const Value granted = tokens();
  const std::string refresh = granted["refresh_token"].asString(), openId = granted["openid"].asString();
  // The time has no default here because the renewals below happen at different moments. Since it
  // is only an argument, it may also step back from kNow + 7000 to kNow.
  const auto renew = [&](const std::string& token, int64_t now) {
    return get(std::string("/sns/oauth2/refresh_token?appid=") + kAppId + "&grant_type=refresh_token&refresh_token=" + token, now);
  };
  const Value renewed = renew(refresh, kNow + 7000);
  EXPECT_EQ(renewed["errcode"].asInt(), 0);
  EXPECT_EQ(renewed["refresh_token"].asString(), refresh);
  EXPECT_EQ(renewed["openid"].asString(), openId);
  EXPECT_NE(renewed["access_token"], granted["access_token"]);
  // Both tokens are checked at the moment of the renewal, through verify(), the call that the map
  // user server relies on too.
  EXPECT_TRUE(platform_->verify(renewed["access_token"].asString(), openId, kAppId, kNow + 7000));
  EXPECT_FALSE(platform_->verify(granted["access_token"].asString(), openId, kAppId, kNow + 7000)) << "the old token goes";
  EXPECT_EQ(renew(std::string(32, '0'), kNow)["errcode"].asInt(), 40030);
  EXPECT_EQ(renew(granted["access_token"].asString(), kNow)["errcode"].asInt(), 40030) << "an access token renews nothing";
  // The refresh token's life runs from the first exchange. Had the renewal at kNow + 7000 extended
  // it, it would still be good at this moment.
  EXPECT_EQ(renew(refresh, kNow + PeloryPlatformService::kRefreshSeconds)["errcode"].asInt(), 40030);
}

TEST_F(PeloryPlatformTest, TheMapUserServerOpensASessionWithALiveTokenAndKeepsItsFavouritesApart) {
  // Declared before the map user service, so the folder is removed only after the service that
  // uses it is gone.
  testsupport::TemporaryFolder folder;
  MapUserService users(folder.path());
  users.setBaseAddress("http://127.0.0.1:1/");
  // The verifier keeps a plain pointer. That holds because the fixture owns the platform and
  // outlives the test's local service.
  PeloryPlatformService* platform = platform_.get();
  // Joins the two services without sockets: the map user server hands over the token, open id, app
  // id and time, and gets back the holder's uin and nick, or nothing when the platform does not
  // vouch for them.
  users.setPeloryVerifier([platform](const std::string& token, const std::string& openId, const std::string& appId,
                                     int64_t now) -> std::optional<MapUserService::TicketHolder> {
    const auto holder = platform->verify(token, openId, appId, now);
    if (!holder) return std::nullopt;
    return MapUserService::TicketHolder{holder->uin, holder->nick, false};
  });
  const Value granted = tokens();
  // Only the token, open id and app id vary; the refresh token is always the granted one. The map
  // user server is given milliseconds while the platform counts seconds, hence kNow * 1000.
  const auto login = [&](const std::string& token, const std::string& openId, const std::string& appId) {
    return json(users.answerPost(*ServiceRequest::parse("/?s=2&action=login&os=linux"),
                                 bytes("openid=" + openId + "&access_token=" + token + "&refresh_token=" +
                                       granted["refresh_token"].asString() + "&hj_appid=" + appId),
                                 kNow * 1000));
  };
  const std::string token = granted["access_token"].asString(), openId = granted["openid"].asString();
  const Value opened = login(token, openId, kAppId);
  EXPECT_EQ(opened["info"]["error"].asInt(-1), 0);
  EXPECT_EQ(opened["info"]["type"].asInt(), 2);
  EXPECT_EQ(opened["detail"]["nick"].asString(), "样例用户");
  EXPECT_EQ(opened["detail"]["face"].asString(), "http://127.0.0.1:1/face?uin=20001");
  const std::string session = opened["detail"]["session_id"].asString(), user = opened["detail"]["user_id"].asString();
  EXPECT_EQ(session.size(), 32u);
  // Each login has exactly one wrong value beside two right ones, so each of the three must be
  // checked by itself.
  for (const auto& [name, refused] : {std::pair{"a made-up token", login(std::string(32, '0'), openId, kAppId)},
                                      std::pair{"another open id", login(token, std::string(32, 'A'), kAppId)},
                                      std::pair{"another app", login(token, openId, "dunamiffffffffffffffff")}}) {
    SCOPED_TRACE(name);
    // With a default of 0, an answer that lacks the error number fails here too.
    EXPECT_NE(refused["info"]["error"].asInt(0), 0);
    EXPECT_FALSE(refused.contains("detail"));
  }

  // The session's requests carry uin 0; its places are the messaging-app account's own.
  const std::string text = "uin=0&skey=&user_id=" + user + "&session_id=" + session +
                           "&reqs={action=add&cmd_no=fav&data_type=1&fav_type=1&name=p&content={\"pointx\":\"1\",\"pointy\":\"2\"}}";
  // The update call expects its body as GB 18030 text packed with zlib, so the text is encoded
  // first and compressed afterwards.
  const auto plain = platform::encodeText(text, platform::TextEncoding::GB18030);
  const auto added = users.answerPost(*ServiceRequest::parse("/?s=2&action=update&cmd_no=upfavbatch"),
                                      *deflateAll(*plain, ZlibFormat::Zlib), kNow * 1000);
  EXPECT_EQ(added.status, 200);
  // The favourites are filed under "hj_" and the open id, not under the uin 20001 that the same
  // person has as a messenger account. That is why the second look finds none.
  EXPECT_EQ(users.favorites().entries("hj_" + openId).size(), 1u);
  EXPECT_EQ(users.favorites().entries("20001").size(), 0u);
}

TEST(ServiceLogSecrets, TheSignInsTokensCodesAndSecretNeverReachTheLog) {
  // Secret, code and refresh token are masked, while the app id and grant type stay readable. The
  // path also contains "access_token" and "refresh_token", but there they are not parameter names
  // and must be left as they are.
  EXPECT_EQ(withoutSecrets("/sns/oauth2/access_token?appid=a&secret=s&code=c&grant_type=authorization_code"),
            "/sns/oauth2/access_token?appid=a&secret=***&code=***&grant_type=authorization_code");
  EXPECT_EQ(withoutSecrets("/sns/oauth2/refresh_token?appid=a&grant_type=refresh_token&refresh_token=r"),
            "/sns/oauth2/refresh_token?appid=a&grant_type=refresh_token&refresh_token=***");
}

}  // namespace
