// The open-platform HTTP client: what goes on the wire (query, form and multipart bodies, headers)
// as a loopback server records it, and how answers are read into results, errors and responses,
// bad answers included.
#include <gtest/gtest.h>

#include "openplatform/http/api_base.hpp"
#include "openplatform/http/corvath_request.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_error.hpp"

namespace {

// Takes a view rather than a C string so that data holding a zero byte can be passed with its
// length; a plain literal would be cut at the first zero.
platform::Data bytes(std::string_view text) { return platform::Data(text.begin(), text.end()); }

// Keeps the outcome of one request. Both final messages raise done, the flag the tests wait on,
// and error stays empty after a success, which tells the two apart.
class RecordingDelegate : public CorvathRequestDelegate {
 public:
  // Claims only the two messages that end a request, so the tests do not depend on any other
  // delegate call.
  bool respondsTo(CorvathRequestMessage message) const override {
    return message == CorvathRequestMessage::DidLoad || message == CorvathRequestMessage::DidFailWithError;
  }
  void requestDidLoad(CorvathRequest&, const platform::Value& value, platform::ByteView raw) override {
    result = value;
    done = true;
  }
  void requestDidFailWithError(CorvathRequest&, const platform::Error& e) override {
    error = e;
    done = true;
  }
  platform::Value result;
  std::optional<platform::Error> error;
  bool done = false;
};

TEST(CorvathRequest, SerializesTheQueryWithItsSeparatorAndLeavesFilesOut) {
  struct Case {
    std::string url;
    CorvathParams params;
    std::string expected;
  };
  // The binary value sits between two text ones, so the expected a=1&b=2 also shows that skipping
  // it leaves no doubled separator.
  CorvathParams withData{{"a", "1"}};
  withData.set("pic", bytes("xx"));
  withData.set("b", std::string("2"));
  // Values are percent-encoded byte by byte from their UTF-8 form, so the one character 中 becomes
  // three escapes. The apostrophe and the at sign are escaped here as well, unlike in
  // URLTools::GetURLWithParam.
  const Case cases[] = {
      {"http://h/p", {}, "http://h/p?"},
      {"http://h/p?x=1", {}, "http://h/p?x=1&"},
      {"http://h/p", withData, "http://h/p?a=1&b=2"},
      {"http://h/p", {{"q", "it's a@b/c d"}}, "http://h/p?q=it%27s%20a%40b%2Fc%20d"},
      {"http://h/p", {{"zh", "中"}}, "http://h/p?zh=%E4%B8%AD"},
  };
  for (const auto& c : cases) EXPECT_EQ(CorvathRequest::serializeURL(c.url, c.params), c.expected) << c.url;
}

TEST(CorvathRequest, PostBodiesAreFormEncodedUntilAFileTurnsThemMultipart) {
  // This request is only built, never connected, so nothing has to listen at its address.
  auto request = CorvathRequest::getRequestWithParams({{"a", "1"}, {"b", "2"}}, "POST", {}, "http://127.0.0.1:1/x");
  const auto form = request->buildURLRequest();
  EXPECT_EQ(form.httpBody(), bytes("a=1&b=2"));
  // A form body goes out without a Content-Type set by the client; only the multipart form sets
  // one.
  EXPECT_FALSE(form.valueForHTTPHeaderField("Content-Type"));
  EXPECT_EQ(form.valueForHTTPHeaderField("User-Agent"), "CorvathConnect");

  // The explicit length of 2 keeps the leading zero byte, which checks that file bytes pass
  // through the body unchanged.
  request->params().set("pic", bytes(std::string_view("\x00\xff", 2)));
  request->params().set("filename", std::string("me.jpg"));
  // buildURLRequest reads the parameters anew at each call, so the same request object turns
  // multipart once it holds binary data.
  const auto multipart = request->buildURLRequest();
  EXPECT_EQ(multipart.valueForHTTPHeaderField("Content-Type"),
            "multipart/form-data; boundary=od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1");
  const std::string b = "od2ER5ioefd682HE14eh2n82n9M7rEu2nH85XQY1";
  // Parts follow the order in which the parameters were set, each opened by the boundary line, and
  // the last boundary ends with two more dashes. The filename parameter gets no part of its own:
  // it only names the file in the part of pic.
  std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" + b +
                         "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2" + "\r\n--" + b +
                         "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"me.jpg\"\r\n"
                         "Content-Type: image/jpeg\r\n\r\n" + std::string("\x00\xff", 2) + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(multipart.httpBody(), bytes(expected));

  // An empty file name falls back to "picture", so the part still carries one.
  request->params().set("filename", std::string());
  EXPECT_NE(std::string(platform::stringView(*request->buildURLRequest().httpBody())).find("filename=\"picture\""),
            std::string::npos);
}

TEST(CorvathRequest, SkeyAndUinGoAsACookieToo) {
  auto request = CorvathRequest::getRequestWithParams({{"skey", "@k"}, {"uin", "42"}}, "GET", {}, "http://h/p");
  const auto built = request->buildURLRequest();
  // The cookie holds the raw @k, while the query holds the same value escaped as %40k.
  EXPECT_EQ(built.valueForHTTPHeaderField("Cookie"), "_uin=42;_oskey=@k");
  EXPECT_EQ(built.url(), "http://h/p?skey=%40k&uin=42");
  // An empty uin counts as missing: no cookie is built at all, rather than one with half its
  // values.
  auto withoutUin = CorvathRequest::getRequestWithParams({{"skey", "k"}, {"uin", ""}}, "GET", {}, "http://h/p");
  EXPECT_FALSE(withoutUin->buildURLRequest().valueForHTTPHeaderField("Cookie"));
}

// A result and an error are independent outcomes. An answer can give both, as ret 0 with an
// error_msg does, or neither, as text that is not JSON does, so callers have to look at each.
TEST(CorvathRequest, AnswersAreReadIntoResultsOrErrors) {
  struct Case {
    std::string text;
    bool hasResult;
    std::optional<int64_t> errorCode;
  };
  // 10000 is the code when the answer names none: for a bare false, or for error, error_msg and
  // error_reason. With error_code the server's own number is used, here 110. A bare JSON string
  // counts as no answer, just like empty input.
  const Case cases[] = {
      {"true", true, std::nullopt},
      {"false", false, 10000},
      {"[1,2]", true, std::nullopt},
      {R"({"ret":0,"nickname":"x"})", true, std::nullopt},
      {R"({"error":"bad"})", false, 10000},
      {R"({"error_code":110,"x":1})", false, 110},
      {R"({"ret":0,"error_msg":"m"})", true, 10000},
      {R"({"error_reason":"r"})", true, 10000},
      {"<html>not json", false, std::nullopt},
      {"", false, std::nullopt},
      {"\"text\"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<platform::Error> error;
    const auto result = CorvathRequest::parseJsonResponse(bytes(c.text), error);
    EXPECT_EQ(result.has_value(), c.hasResult) << c.text;
    // This must be an ASSERT: the next block dereferences c.errorCode whenever an error came back.
    ASSERT_EQ(error.has_value(), c.errorCode.has_value()) << c.text;
    if (error) {
      EXPECT_EQ(error->code, *c.errorCode) << c.text;
      EXPECT_EQ(error->domain, "corvathErrDomain");
    }
  }
  std::optional<platform::Error> error;
  // A bare true is wrapped as a dictionary with the text "true", so callers do not have to handle
  // a lone boolean.
  EXPECT_EQ(*CorvathRequest::parseJsonResponse(bytes("true"), error), platform::Value::dictionary({{"result", "true"}}));
  // GB 18030 text ("中" is D6 D0) is read when the bytes are not UTF-8.
  const auto gb = CorvathRequest::parseJsonResponse(bytes("{\"n\":\"\xD6\xD0\"}"), error);
  ASSERT_TRUE(gb);
  EXPECT_EQ((*gb)["n"].asString(), "中");
}

// GoogleTest makes a new fixture object for each test, so the routes and recorded requests of one
// test never show up in another.
class LoopbackTest : public ::testing::Test {
 protected:
  platform::RunLoop& loop() { return platform::RunLoop::main(); }
  testsupport::HTTPTestServer server_;
};

TEST_F(LoopbackTest, AGetGoesOutWithItsQueryAndTheAnswerIsParsed) {
  server_.route("/api", {200, {}, {}, R"({"ret":0,"v":"x"})"});
  auto delegate = std::make_shared<RecordingDelegate>();
  auto request = CorvathRequest::getRequestWithParams({{"k", "v w"}}, "GET", delegate, server_.url("/api"));
  request->connect();
  // The request counts as loading as soon as connect returns, before the run loop has turned once.
  EXPECT_TRUE(request->loading());
  ASSERT_TRUE(loop().runUntil([&] { return delegate->done; }, 10));
  EXPECT_FALSE(request->loading());
  EXPECT_EQ(delegate->result["v"].asString(), "x");
  const auto recorded = server_.requests().at(0);
  // The route is registered without a query and still matches; the space in the value travels as
  // %20.
  EXPECT_EQ(recorded.target, "/api?k=v%20w");
  EXPECT_EQ(recorded.headers.value("User-Agent"), "CorvathConnect");
}

TEST_F(LoopbackTest, APIBaseAddsTheCommonParametersAndTurnsAnswersIntoResponses) {
  struct Case {
    std::string body;
    int32_t retCode;
    std::string errorMsg;
  };
  // An empty dictionary and text that is not JSON are reported alike, with retCode 1 and the same
  // message. An empty errorMsg in this table means that the text is not compared, not that it must
  // be empty.
  const Case cases[] = {
      {R"({"ret":0,"nickname":"n"})", 0, ""},
      {"{}", 1, "服务器返回内容不正确"},
      {"not json at all", 1, "服务器返回内容不正确"},
      {R"({"error_code":7})", 1, ""},
  };
  for (const auto& c : cases) {
    server_.route("/user/get_user_info", {200, {}, {}, c.body});
    std::optional<APIResponse> answer;
    // The callback writes into answer by reference, so answer is declared before api and outlives
    // it.
    auto api = APIBase::create([&](const APIResponse& r) { answer = r; }, "GET");
    CorvathParams params{{"userData", "ignored"}};
    // Replaces the text set one line earlier by a dictionary. userData is meant for the caller
    // alone: it must come back on the response and must not appear in the URL.
    params.set("userData", platform::Value::dictionary({{"tag", 9}}));
    api->openUrl(server_.url("/user/get_user_info"), std::string("TOKEN"), std::string("OPENID"), std::string("222"),
                 params);
    ASSERT_TRUE(loop().runUntil([&] { return answer.has_value(); }, 10)) << c.body;
    EXPECT_EQ(answer->retCode, c.retCode) << c.body;
    // The response carries the number of the call that caused it, by which a caller can match the
    // two.
    EXPECT_EQ(answer->seq, api->seq());
    EXPECT_EQ(answer->userData["tag"].asInt(), 9);
    if (!c.errorMsg.empty()) {
      EXPECT_EQ(answer->errorMsg, c.errorMsg);
    }
    if (c.retCode == 0) {
      EXPECT_EQ(answer->jsonResponse["nickname"].asString(), "n");
    }
  }
  // Every round sends the same parameters, so looking at the last request is enough. The status
  // values depend on the machine, so for them only the names are checked, and the order is left
  // open.
  const std::string target = server_.requests().back().target;
  for (const char* part : {"format=json", "oauth_consumer_key=222", "access_token=TOKEN", "openid=OPENID", "sdkv=2.0.1",
                           "sdkp=i", "status_os=", "status_machine=", "status_version="}) {
    EXPECT_NE(target.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(target.find("userData"), std::string::npos);
}

TEST_F(LoopbackTest, NetworkFailuresTimeOutsAndOversizedAnswersBecomeFailedResponses) {
  // No server on the port: a connection failure.
  std::optional<APIResponse> refused;
  auto api = APIBase::create([&](const APIResponse& r) { refused = r; }, "GET");
  api->openUrl("http://127.0.0.1:1/x", std::nullopt, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(loop().runUntil([&] { return refused.has_value(); }, 20));
  EXPECT_EQ(refused->retCode, 1);
  EXPECT_FALSE(refused->errorMsg.empty());

  // An answer larger than the client takes.
  server_.route("/big", {200, {}, {}, std::string(CorvathRequest::kMaximumAnswerBytes + 10, 'a')});
  auto delegate = std::make_shared<RecordingDelegate>();
  auto request = CorvathRequest::getRequestWithParams({}, "GET", delegate, server_.url("/big"));
  request->connect();
  ASSERT_TRUE(loop().runUntil([&] { return delegate->done; }, 20));
  ASSERT_TRUE(delegate->error);
  // Ten bytes over the limit are enough to turn the whole answer into an error instead of a
  // shortened result.
  EXPECT_EQ(delegate->error->code, platform::URLErrorDataLengthExceedsMaximum);

  // A server that never answers: the time-out of the request.
  testsupport::HTTPTestResponse silent;
  silent.neverAnswer = true;
  server_.route("/silent", silent);
  auto waiting = std::make_shared<RecordingDelegate>();
  auto slow = CorvathRequest::getRequestWithParams({}, "GET", waiting, server_.url("/silent"));
  auto built = slow->buildURLRequest();
  // The time-out is changed on the built request, which connectWithRequest then sends as given.
  // Half a second lies far below the 20 seconds of the wait, so a time-out that is ignored fails
  // the test.
  built.setTimeoutInterval(0.5);
  slow->connectWithRequest(built);
  ASSERT_TRUE(loop().runUntil([&] { return waiting->done; }, 20));
  ASSERT_TRUE(waiting->error);
  EXPECT_EQ(waiting->error->code, platform::URLErrorTimedOut);
}

TEST_F(LoopbackTest, ACancelledRequestTellsNobody) {
  testsupport::HTTPTestResponse slow{200, {}, {}, R"({"ret":0})"};
  // The delay leaves time to cancel before any byte of the answer arrives.
  slow.delayBeforeHead = 0.3;
  server_.route("/slow", slow);
  auto delegate = std::make_shared<RecordingDelegate>();
  auto request = CorvathRequest::getRequestWithParams({}, "GET", delegate, server_.url("/slow"));
  request->connect();
  request->cancel();
  EXPECT_FALSE(request->loading());
  // Runs the loop for twice the server's delay of 0.3 seconds; an answer that got past cancel
  // would have reached the delegate by then.
  loop().runFor(0.6);
  EXPECT_FALSE(delegate->done);
}

TEST(APIBase, CallNumbersStartAt1001AndPermissionsAreTheLastPathComponent) {
  // The counter is shared by all calls in the process, so without this the numbers would depend on
  // the tests that ran before.
  APIBase::resetSeqForTesting();
  EXPECT_EQ(APIBase::getApiBaseSeq(), 1001);
  EXPECT_EQ(APIBase::getApiBaseSeq(), 1002);
  struct Case {
    std::string url;
    std::optional<std::string> permission;
  };
  // Spaces around the URL and a slash at its end are ignored. Where no path component remains, as
  // in "nothing" or "///", there is no permission rather than an empty one.
  const Case cases[] = {
      {"http://h/user/get_user_info", "get_user_info"},
      {" http://h/photo/list_album/ ", "list_album"},
      {"", std::nullopt},
      {"nothing", std::nullopt},
      {"///", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(APIBase::parsePermissionFromURL(c.url), c.permission) << c.url;
}

// Stands between an answer that asks for more permissions and its callback. Returning true lets
// the answer through; returning false keeps it back, and the request is then deleted by its
// number.
class IncrementalAuthFacade : public APIBaseFacade {
 public:
  bool corvathNeedPerformIncrAuth(const std::vector<std::string>& permissions) override {
    asked = permissions;
    return allow;
  }
  void deleteAPIRequestBySeq(const std::string& key) override { deleted = key; }
  bool allow = false;
  std::vector<std::string> asked;
  std::string deleted;
};

TEST_F(LoopbackTest, AnAnswerAskingForMorePermissionsGoesThroughTheFacadeFirst) {
  server_.route("/photo/list_album", {200, {}, {}, R"({"ret":100030,"msg":"need more"})"});
  // Both outcomes are run against the same answer, each with a new facade so that asked and
  // deleted start empty.
  for (bool allow : {false, true}) {
    auto facade = std::make_shared<IncrementalAuthFacade>();
    facade->allow = allow;
    bool delivered = false;
    auto api = APIBase::create([&](const APIResponse&) { delivered = true; }, "GET");
    api->setFacade(facade);
    api->openUrl(server_.url("/photo/list_album"), std::nullopt, std::nullopt, std::nullopt, {});
    // Waits for either ending, since with allow false the callback is never called and only the
    // deletion shows that the answer was handled.
    ASSERT_TRUE(loop().runUntil([&] { return delivered || !facade->deleted.empty(); }, 10));
    // The permission asked for comes from the last part of the URL path, not from the server's
    // answer.
    EXPECT_EQ(facade->asked, std::vector<std::string>{"list_album"});
    EXPECT_EQ(delivered, allow);
    // The key for deletion is the call number in decimal text, and it stays empty when the answer
    // was delivered.
    EXPECT_EQ(facade->deleted, allow ? "" : std::to_string(api->seq()));
  }
}

}  // namespace
