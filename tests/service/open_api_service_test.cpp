// The open platform's API in the service, called as plain functions: sign-in and sessions, form
// and multipart bodies (malformed ones refused), cloud-storage transfer chunks (bad ones answered
// with an error head, nothing stored), and the log's secret-free request lines.
#include <gtest/gtest.h>

#include "platform/foundation/json.hpp"
#include "platform/security/digest.hpp"
#include "service/open_api_service.hpp"
#include "service/service_log.hpp"

namespace {

// Test bodies go in as raw bytes because answerPost and OpenApiForm::fromBody take byte vectors,
// not text.
std::vector<uint8_t> bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Bob starts as a copy of Alice, so each field that identifies him must be overwritten. The
// password key is derived from the uin as well as the password, so it has to be computed again for
// 10002.
loginservice::LoginAccounts sampleAccounts() {
  loginservice::LoginAccounts accounts;
  loginservice::LoginAccount alice;
  alice.uin = 10001;
  alice.name = "alice";
  alice.nick = "Alice";
  alice.passwordKey = loginservice::LoginAccounts::passwordKeyFor(10001, "secret-1");
  accounts.put(alice);
  loginservice::LoginAccount bob = alice;
  bob.uin = 10002;
  bob.name = "bob";
  bob.nick = "Bob";
  bob.passwordKey = loginservice::LoginAccounts::passwordKeyFor(10002, "secret-2");
  accounts.put(bob);
  return accounts;
}

// A body that is not JSON becomes an empty Value, so a bad answer shows up as a failed expectation
// on its members and not as a crash on an empty optional.
platform::Value answerJSON(const ServiceAnswer& answer) {
  return platform::parseJSON(std::string(answer.body.begin(), answer.body.end())).valueOr(platform::Value());
}

// Writes the high half of each byte first, so 0xAB becomes "ab". The upload announcement carries
// its SHA-1 in this form.
std::string hex(std::span<const uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : data) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Each test gets a fresh service with two accounts and no session. Tests that need one call
// signIn() first, which fills token_ and openid_ for session() to put into later targets.
class OpenApiHandlerTest : public ::testing::Test {
 protected:
  OpenApiHandlerTest() : service_(sampleAccounts(), "127.0.0.1:8620") {}

  // The parsed request is dereferenced unchecked, so the targets given here must be parseable even
  // when the test wants the API to refuse them.
  ServiceAnswer get(const std::string& target) { return service_.answerGet(*ServiceRequest::parse(target), kNow); }
  ServiceAnswer post(const std::string& target, const std::vector<uint8_t>& body) {
    return service_.answerPost(*ServiceRequest::parse(target), body, kNow);
  }
  // The consumer key must stay the client_id that signIn() used, since a token is refused for
  // another app.
  std::string session() const {
    return "access_token=" + token_ + "&openid=" + openid_ + "&oauth_consumer_key=222";
  }
  // ASSERT_FALSE needs a void function, and its failure leaves only this helper; the calling test
  // still runs on.
  void signIn() {
    const auto answer = answerJSON(post("/oauth2.0/token", bytes("name=alice&password=secret-1&client_id=222")));
    token_ = answer["access_token"].asString();
    openid_ = answer["openid"].asString();
    ASSERT_FALSE(token_.empty());
  }

  // Requests are answered at this fixed time, so expiry can be checked exactly: a token issued at
  // kNow no longer verifies at kNow + kTokenSeconds.
  static constexpr int64_t kNow = 1797207300;
  OpenApiService service_;
  std::string token_;
  std::string openid_;
};

TEST_F(OpenApiHandlerTest, SignInNeedsTheRightPasswordAndATokenServesOnlyItsApp) {
  // A failed sign-in is recognised by an "error" member, unlike the API calls below, which report
  // a number in "ret". A wrong password and an unknown name are both refused.
  EXPECT_TRUE(answerJSON(post("/oauth2.0/token", bytes("name=alice&password=wrong&client_id=222"))).contains("error"));
  EXPECT_TRUE(answerJSON(post("/oauth2.0/token", bytes("name=carol&password=x&client_id=222"))).contains("error"));
  signIn();
  EXPECT_EQ(openid_, OpenApiAccounts::openidFor("222", 10001));
  EXPECT_EQ(answerJSON(get("/user/get_user_info?" + session()))["nickname"].asString(), "Alice");
  EXPECT_EQ(answerJSON(get("/oauth2.0/user/get_user_info?" + session()))["nickname"].asString(), "Alice");
  EXPECT_EQ(answerJSON(get("/oauth2.0/me?access_token=" + token_))["openid"].asString(), openid_);
  // The first row uses a live token with app 333 instead of 222, the second a made-up token, the
  // third no session at all; these share 100014. The last has a good session but the wrong HTTP
  // method, hence a different code.
  const std::pair<std::string, int64_t> refused[] = {
      {"/user/get_user_info?access_token=" + token_ + "&openid=" + openid_ + "&oauth_consumer_key=333", 100014},
      {"/user/get_user_info?access_token=nope&openid=" + openid_ + "&oauth_consumer_key=222", 100014},
      {"/user/get_user_info", 100014},
      {"/blog/add_one_blog?" + session(), 100001},  // a post API called by GET
  };
  for (const auto& [target, ret] : refused) EXPECT_EQ(answerJSON(get(target))["ret"].asInt(), ret) << target;
  // Tokens expire.
  EXPECT_FALSE(service_.accounts().verifyToken(token_, kNow + OpenApiAccounts::kTokenSeconds));
}

TEST_F(OpenApiHandlerTest, MalformedBodiesAreRefusedAndWellFormedOnesRead) {
  signIn();
  // No content type is passed to fromBody, so the body itself must show whether it is multipart or
  // an ordinary form.
  const std::string b = "od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1";
  // The picture holds a line that begins like a delimiter but continues with "-x". A parser that
  // stops at the first "--" plus boundary would cut the file to "AB"; the right one reads on to
  // the real closing line.
  const std::string good = "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nT\r\n--" + b +
                           "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"p.jpg\"\r\n"
                           "Content-Type: image/jpeg\r\n\r\nAB\r\n--" + b + "-x\r\n--" + b + "--\r\n";
  const auto form = OpenApiForm::fromBody(bytes(good));
  ASSERT_TRUE(form);
  EXPECT_EQ(*form->field("title"), "T");
  EXPECT_EQ(form->file("picture")->bytes, bytes("AB\r\n--" + b + "-x"));
  // In order: no closing delimiter, a part without a disposition, a field name repeated in
  // multipart and then in a plain form, a pair without "=", and a broken percent escape.
  const std::string malformed[] = {
      "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end",
      "--" + b + "\r\nno disposition\r\n\r\nx\r\n--" + b + "--\r\n",
      "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b +
          "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n2\r\n--" + b + "--\r\n",
      "a=1&a=2",
      "novalue",
      "a=%zz",
  };
  for (const auto& body : malformed) EXPECT_FALSE(OpenApiForm::fromBody(bytes(body))) << body;
  // The same broken form sent through the API gives 100001, and so does a well-formed one whose
  // content is 141 characters long. The short text proves that the session and the path were not
  // the cause.
  EXPECT_EQ(answerJSON(post("/t/add_t?" + session(), bytes("a=%zz")))["ret"].asInt(), 100001);
  EXPECT_EQ(answerJSON(post("/t/add_t?" + session(), bytes("content=" + std::string(141, 'x'))))["ret"].asInt(), 100001);
  EXPECT_EQ(answerJSON(post("/t/add_t?" + session(), bytes("content=hi")))["ret"].asInt(), 0);
}

// One upload chunk as the client sends it.
std::vector<uint8_t> chunk(const std::vector<uint8_t>& ticket, const std::vector<uint8_t>& sha, uint32_t fileLength,
                           uint32_t offset, const std::vector<uint8_t>& data) {
  // Layout: a 16-byte head, then the ticket field, the SHA-1, three numbers and the data. The
  // tests damage a finished chunk by changing its first byte or dropping its last.
  std::vector<uint8_t> body{0xAB, 0xCD, 0x98, 0x76};
  // Numbers are written high byte first: 340 becomes 00 00 01 54.
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) body.push_back(uint8_t(v >> s));
  };
  put32(1000);
  put32(0);
  // The length counts what follows the head: 2 + 304 for the ticket, 2 + 20 for the SHA-1 and 12
  // for three numbers make 340. With 6 data bytes it is 346, and the whole chunk 362.
  put32(uint32_t(340 + data.size()));
  // 0x0130 is 304, the size of the ticket field that follows.
  body.push_back(0x01);
  body.push_back(0x30);
  // The ticket is padded with zeros to the full field. It must not be longer than 304 bytes, or
  // the copy would run past the end.
  std::vector<uint8_t> field(304, 0);
  std::copy(ticket.begin(), ticket.end(), field.begin());
  body.insert(body.end(), field.begin(), field.end());
  body.push_back(0);
  body.push_back(20);
  body.insert(body.end(), sha.begin(), sha.end());
  // The whole file's length comes first, then where this chunk starts, then its own size.
  put32(fileLength);
  put32(offset);
  put32(uint32_t(data.size()));
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

TEST_F(OpenApiHandlerTest, TransferChunksAreCheckedBeforeAnythingIsStored) {
  signIn();
  const std::vector<uint8_t> file = bytes("0123456789");
  const auto digest = platform::sha1Digest(file);
  const std::vector<uint8_t> sha(digest.begin(), digest.end());
  // The upload is announced with its SHA-1 and size, and the answer's csum is the ticket in hex
  // that the chunks must carry.
  const auto announced = answerJSON(
      get("/sabrin/upload_photo?" + session() + "&sha=" + hex(sha) + "&size=10&name=f.txt"));
  ASSERT_EQ(announced["ret"].asInt(), 0);
  const std::string csum = announced["data"]["csum"].asString();
  std::vector<uint8_t> ticket;
  for (size_t i = 0; i + 1 < csum.size(); i += 2) ticket.push_back(uint8_t(std::stoi(csum.substr(i, 2), nullptr, 16)));
  const std::vector<uint8_t> first(file.begin(), file.begin() + 6);
  const std::vector<uint8_t> rest(file.begin() + 6, file.end());

  struct Case {
    std::string what;
    std::vector<uint8_t> body;
    uint32_t error;
    std::optional<uint32_t> askedOffset;
  };
  // One byte less than the head promises: it says 346 but 345 follow.
  auto truncated = chunk(ticket, sha, 10, 0, first);
  truncated.pop_back();
  auto wrongMagic = chunk(ticket, sha, 10, 0, first);
  wrongMagic[0] = 0;
  // The order matters, because the cases share one upload. The chunk at offset 6 comes while
  // nothing has arrived, so the service asks for 0; the first chunk then moves that to 6. Ten
  // bytes from offset 6 would end at 16, past the file's 10.
  const Case cases[] = {
      {"too short", bytes("\xAB\xCD"), 1, std::nullopt},
      {"wrong magic", wrongMagic, 1, std::nullopt},
      {"length disagrees", truncated, 1, std::nullopt},
      {"unknown ticket", chunk(std::vector<uint8_t>(32, 7), sha, 10, 0, first), 2, std::nullopt},
      {"wrong file length", chunk(ticket, sha, 11, 0, first), 1, std::nullopt},
      {"ahead of what arrived", chunk(ticket, sha, 10, 6, rest), 0, 0},
      {"first chunk", chunk(ticket, sha, 10, 0, first), 0, 6},
      {"past the end", chunk(ticket, sha, 10, 6, file), 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto answer = post("/ftn_handler", c.body);
    ASSERT_GE(answer.body.size(), 16u) << c.what;
    EXPECT_EQ(answer.body[7], c.error) << c.what;
    if (c.askedOffset) {
      // A head of 16 bytes, one byte that says whether the file is complete, and a four-byte
      // offset to send next make 21.
      ASSERT_EQ(answer.body.size(), 21u) << c.what;
      EXPECT_EQ(answer.body[16], 0) << c.what;
      EXPECT_EQ(answer.body[20], *c.askedOffset) << c.what;
    }
  }
  // With 6 of 10 bytes received, the photo is not listed yet.
  EXPECT_EQ(answerJSON(get("/sabrin/get_photo_list?" + session()))["data"]["total"].asInt(), 0);
  // This works only if the refused chunk before it left the progress at 6. The finished answer has
  // no next offset, so it is 17 bytes.
  const auto done = post("/ftn_handler", chunk(ticket, sha, 10, 6, rest));
  ASSERT_EQ(done.body.size(), 17u);
  EXPECT_EQ(done.body[16], 1);
  EXPECT_EQ(answerJSON(get("/sabrin/get_photo_list?" + session()))["data"]["total"].asInt(), 1);
}

TEST(ServiceLog, SecretsNeverReachALogLine) {
  // Only the value is masked and the name stays readable. Masking ends at "&" or at the space
  // before the HTTP version, and a name without "=" has nothing to hide.
  const std::pair<std::string, std::string> cases[] = {
      {"/user/get_user_info?access_token=abc&openid=X", "/user/get_user_info?access_token=***&openid=X"},
      {"GET /a?x=1&skey=s&keystr=k HTTP/1.1", "GET /a?x=1&skey=***&keystr=*** HTTP/1.1"},
      {"/a?password=p", "/a?password=***"},
      {"/a?access_token", "/a?access_token"},
      {"/plain", "/plain"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(withoutSecrets(text), expected) << text;
}

}  // namespace
