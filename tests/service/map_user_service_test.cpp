// The map user server's favourites endpoints without sockets: the session a request must carry,
// bodies that cannot be read, the bounds of a batch and of an account, and a damaged store file.
#include "service/map_user_service.hpp"

#include <gtest/gtest.h>

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::Value;

namespace {

// Milliseconds, since the session lifetime in seconds is multiplied by 1000 before it is added. A
// fixed clock makes the expiry exact.
constexpr int64_t kUserNow = 1'700'000'000'000;

// Builds a request body as the favourites endpoints read it: GB18030 text, then a zlib stream.
std::vector<uint8_t> compressed(const std::string& text) {
  auto bytes = platform::encodeText(text, platform::TextEncoding::GB18030);
  return *deflateAll(*bytes, ZlibFormat::Zlib);
}

// Undoes the same two layers and parses the JSON. The plain text may take up to 1 MiB. A body that
// does not inflate or parse gives a null Value, so the caller's expectations on its fields fail
// rather than the helper.
Value answerOf(const ServiceAnswer& answer) {
  auto plain = inflateAll(answer.body, ZlibFormat::Zlib, 1 << 20);
  if (!plain) return Value();
  auto text = platform::decodeText(*plain, platform::TextEncoding::GB18030);
  auto json = platform::parseJSON(*text);
  return json.ok() ? *json : Value();
}

// Every test starts with a fresh store folder and one open session of account 10001. SetUp signs
// in through the service itself, and post() then sends requests that carry that session.
class MapUserServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.setBaseAddress("http://127.0.0.1:1/");
    service_.setTicketVerifier([](const std::vector<uint8_t>& st, uint32_t appid) -> std::optional<MapUserService::TicketHolder> {
      // The login's skey is hexadecimal: "abcd" arrives here as the bytes 0xab 0xcd. Any other
      // ticket or appid belongs to nobody.
      if (appid != 17 || st != std::vector<uint8_t>{0xab, 0xcd}) return std::nullopt;
      return MapUserService::TicketHolder{10001, "alice"};
    });
    // The login travels as plain text both ways, unlike the favourites requests, so neither
    // compressed() nor answerOf() is used for it.
    const std::string body = "uin=10001&skey=abcd";
    const auto login = service_.answerPost(*ServiceRequest::parse("/?s=2&action=login"),
                                           std::vector<uint8_t>(body.begin(), body.end()), kUserNow);
    auto json = platform::parseJSON(std::string(login.body.begin(), login.body.end()));
    ASSERT_TRUE(json.ok());
    session_ = (*json)["detail"]["session_id"].asString();
    ASSERT_EQ(session_.size(), 32u);
  }
  // Both query and tail are appended as they are, so each must be empty or begin with "&". The
  // account is fixed to 10001; only the session and the clock vary.
  ServiceAnswer post(const std::string& query, const std::string& tail, const std::string& session, int64_t now = kUserNow) {
    const std::string text = "uin=10001&skey=abcd&user_id=u10001&session_id=" + session + tail;
    return service_.answerPost(*ServiceRequest::parse("/?s=2&upfm=1&fm=1" + query), compressed(text), now);
  }
  static std::string add(int x, const std::string& name) {
    // The address holds "}" and "{" inside a quoted string, so a reader that merely counts braces
    // would end the request too early. The name goes in unescaped: a caller that wants "&" in it
    // must write %26.
    return "{action=add&cmd_no=fav&data_type=1&fav_type=1&name=" + name + "&content={\"pointx\":\"" +
           std::to_string(x) + "\",\"pointy\":\"5\",\"addr\":\"a}b{\"}}";
  }

  testsupport::TemporaryFolder folder_;
  // Declared after folder_, because its initialiser uses the folder's path; it is also destroyed
  // before the folder is.
  MapUserService service_{folder_.path()};
  std::string session_;
};

TEST_F(MapUserServiceTest, TheSessionMustMatchAndLivesTwentyThreeHours) {
  EXPECT_EQ(post("&action=get&qt=favdown", "", session_).status, 200);
  EXPECT_EQ(post("&action=get&qt=favdown", "", std::string(32, '0')).status, 401);
  // One second before the end the session still counts, and at exactly the full lifetime it is
  // over: the upper bound is exclusive.
  EXPECT_EQ(post("&action=get&qt=favdown", "", session_, kUserNow + MapUserService::kSessionLifetimeSeconds * 1000 - 1000).status, 200);
  EXPECT_EQ(post("&action=get&qt=favdown", "", session_, kUserNow + MapUserService::kSessionLifetimeSeconds * 1000).status, 401);
  // Another account's ticket, or another appid's, opens nothing.
  const std::string other = "uin=10002&skey=abcd";
  // The ticket is a good one, but the verifier names 10001 as its holder while the body claims
  // 10002. The login is answered without a "detail", so no session is given out.
  const auto refused = service_.answerPost(*ServiceRequest::parse("/?s=2&action=login"),
                                           std::vector<uint8_t>(other.begin(), other.end()), kUserNow);
  EXPECT_FALSE(platform::parseJSON(std::string(refused.body.begin(), refused.body.end()))->contains("detail"));
}

TEST_F(MapUserServiceTest, BodiesThatCannotBeReadAreRefusedAndChangeNothing) {
  // Stores one place first, so there is something a refused body could damage. The default of -1
  // makes a missing "error" field fail instead of passing as 0.
  ASSERT_EQ(answerOf(post("&action=update&cmd_no=upfavbatch", "&reqs=" + add(1, "甲%26乙"), session_))["info"][0]["error"].asInt(-1), 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  };
  const auto head = "uin=10001&skey=abcd&user_id=u10001&session_id=" + session_;
  std::string many = "&reqs=";
  // Counting from 0 to 64 inclusive gives 65 requests, one more than a batch may hold; the next
  // test sends full batches of 64.
  for (int i = 0; i <= 64; ++i) many += "{action=del&cmd_no=fav&id=1}";
  for (const Case& c : {Case{"not compressed", std::vector<uint8_t>(head.begin(), head.end())},
                        Case{"no batch", compressed(head)},
                        Case{"content not closed", compressed(head + "&reqs={action=add&cmd_no=fav&data_type=1&fav_type=1&name=x&content={\"a\":\"}")},
                        Case{"unknown request", compressed(head + "&reqs={action=drop&id=1}")},
                        Case{"id not a number", compressed(head + "&reqs={action=del&cmd_no=fav&id=1x}")},
                        Case{"65 requests", compressed(head + many)}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(service_.answerPost(*ServiceRequest::parse("/?s=2&action=update&cmd_no=upfavbatch"), c.body, kUserNow).status, 400);
  }
  // Just the first place is left. Its %26 became "&" without splitting the name into a new
  // parameter, and the braces in the address came through whole.
  const Value places = service_.favorites().entries("10001");
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0]["name"].asString(), "甲&乙");
  EXPECT_EQ(places[0]["content"]["addr"].asString(), "a}b{");
}

TEST_F(MapUserServiceTest, AnAccountHoldsAThousandPlacesAndARepeatedAddUpdatesItsEntry) {
  // Sixteen batches of 64 offer 1024 different places, x from 0 to 1023, which is more than the
  // account may hold. The answers are not looked at; the count afterwards shows that the surplus
  // was turned away.
  for (int batch = 0; batch < 16; ++batch) {
    std::string reqs = "&reqs=";
    for (int i = 0; i < 64; ++i) reqs += add(batch * 64 + i, "p");
    post("&action=update&cmd_no=upfavbatch", reqs, session_);
  }
  EXPECT_EQ(service_.favorites().entries("10001").size(), FavoriteCloudStore::kMaximumPlaces);
  // A place at new coordinates is refused with error 1 inside an answer that can still be read,
  // not by a 400 for the whole batch.
  const Value full = answerOf(post("&action=update&cmd_no=upfavbatch", "&reqs=" + add(5000, "new"), session_));
  EXPECT_EQ(full["info"][0]["error"].asInt(), 1);
  // The place with x = 3 was the fourth one added, so it has id 4. The new name does not make it a
  // new place: the entry is found again and updated, which works even in a full account.
  const Value again = answerOf(post("&action=update&cmd_no=upfavbatch", "&reqs=" + add(3, "renamed"), session_));
  EXPECT_EQ(again["info"][0]["error"].asInt(), 0);
  EXPECT_EQ(again["info"][0]["id"].asInt(), 4);
  EXPECT_EQ(service_.favorites().entries("10001").size(), FavoriteCloudStore::kMaximumPlaces);
}

// One account's captured login replayed beyond the whole table's bound: another account's session
// lives on, and the flooding account holds only its newest sessions (the table stays within
// kMaximumSessionsPerAccount sessions of it).
TEST_F(MapUserServiceTest, AReplayedLoginEndsOnlyItsOwnAccountsOldestSessions) {
  // Replaces the fixture's verifier so that two accounts can sign in. The session opened in SetUp
  // stays valid, because it was already given out.
  service_.setTicketVerifier([](const std::vector<uint8_t>& st, uint32_t) -> std::optional<MapUserService::TicketHolder> {
    if (st == std::vector<uint8_t>{0xab, 0xcd}) return MapUserService::TicketHolder{10001, "alice"};
    if (st == std::vector<uint8_t>{0x12, 0x34}) return MapUserService::TicketHolder{10002, "bob"};
    return std::nullopt;
  });
  const std::string replayed = "uin=10002&skey=1234";
  std::vector<std::string> bobs;
  // Signs in 100 times more than the whole table may hold, so without a bound for each account the
  // oldest session, which is alice's, would have been the first to go.
  for (size_t i = 0; i < MapUserService::kMaximumSessions + 100; ++i) {
    const auto login = service_.answerPost(*ServiceRequest::parse("/?s=2&action=login"),
                                           std::vector<uint8_t>(replayed.begin(), replayed.end()), kUserNow);
    bobs.push_back((*platform::parseJSON(std::string(login.body.begin(), login.body.end())))["detail"]["session_id"].asString());
  }
  EXPECT_EQ(post("&action=get&qt=favdown", "", session_).status, 200) << "alice's session outlives bob's flood";
  // post() always speaks for account 10001, so bob's requests are put together here with his own
  // uin, skey and user_id.
  const auto bobAsks = [&](const std::string& session) {
    const std::string text = "uin=10002&skey=1234&user_id=u10002&session_id=" + session;
    return service_.answerPost(*ServiceRequest::parse("/?s=2&upfm=1&fm=1&action=get&qt=favdown"), compressed(text), kUserNow).status;
  };
  const size_t kept = MapUserService::kMaximumSessionsPerAccount;
  for (size_t i = bobs.size() - kept; i < bobs.size(); ++i) EXPECT_EQ(bobAsks(bobs[i]), 200) << "bob's newest sessions live";
  // This index is the youngest session beyond the bound. With 5 logins and 2 kept, indexes 3 and 4
  // live and index 2 is the first that has ended.
  EXPECT_EQ(bobAsks(bobs[bobs.size() - kept - 1]), 401) << "bob's older ones made room";
  EXPECT_EQ(bobAsks(bobs.front()), 401);
}

TEST(FavoriteCloudStoreTest, ADamagedAccountFileIsSetAsideAndKept) {
  testsupport::TemporaryFolder folder;
  // The JSON breaks off inside its array, as after a cut write. The file lies in the folder before
  // the store is opened.
  ASSERT_TRUE(platform::writeFileAtomically(folder / "10001.json", std::string_view("{\"places\": [")).ok());
  FavoriteCloudStore store(folder.path());
  // Reading the account gives an empty list rather than an error, and it is also what moves the
  // damaged file aside; the folder is searched only afterwards.
  EXPECT_EQ(store.entries("10001").size(), 0u);
  size_t aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename().string().starts_with("10001.json.damaged-")) ++aside;
  }
  EXPECT_EQ(aside, 1u);
}

}  // namespace
