// The configuration manager's file and policy period, and the facade's native calls that answer
// before anything is sent: the head picture's size limit, requests without a method name, and
// methods other than GET and POST.
#include <gtest/gtest.h>

#include <filesystem>

#include "openplatform/api/config_manager.hpp"
#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/open_platform_servers.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/openplatform/api/open_api_fixture.hpp"

namespace {

// The one route answers with a report switch of 0, while a new manager starts with reporting
// enabled, so a test can tell a policy that was applied from one that was not.
class ConfigManagerTest : public opentest::OpenApiTest {
 protected:
  void SetUp() override {
    OpenApiTest::SetUp();
    // The base class resets the manager when a test ends but not when it starts, so an instance
    // left by other code is dropped here before the test body asks for one.
    ConfigManager::resetForTesting();
    // This has to stand before an update is requested. The base TearDown clears it, so the address
    // of this test's server does not reach the next test.
    platform::Settings::shared().setOverrideForTesting(kOpenPlatformCgiServerSetting, server_.url("/"));
    server_.route("/kxconnectopen/openapi/policy_conf",
                  {200, {}, {}, R"({"ret":0,"Common_ta_enable":0,"Common_frequency":0,"Common_SSO_MarfoSchema":"s2"})"});
  }
  testsupport::HTTPTestServer server_;
};

TEST_F(ConfigManagerTest, ThePolicyReplacesItsKeysIsStoredAndIsAskedAgainAfterItsPeriod) {
  auto& config = ConfigManager::GetInstance();
  EXPECT_TRUE(config.isDataReportEnable());
  EXPECT_EQ(config.config()["CommonSSoMarfoVersion"].asString(), "3.5.0");
  config.updateConfig();  // the time stamp 0 is long past
  // The answer arrives through the run loop, and the appearance of the stored file is the sign
  // that it was handled. The checks below depend on that, hence ASSERT.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return std::filesystem::exists(config.path()); }, 10));
  EXPECT_FALSE(config.isDataReportEnable());
  // The answer's names are not the stored ones: Common_SSO_MarfoSchema is read back as
  // CommonSSOMarfoSchema, and Common_frequency as ConfigTimeFrequency.
  EXPECT_EQ(config.config()["CommonSSOMarfoSchema"].asString(), "s2");
  EXPECT_EQ(config.config()["ConfigTimeFrequency"].asInt(), 0);
  // A period of 0 hours asks on every update.
  config.updateConfig();
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return server_.requestCount() >= 2; }, 10));
  EXPECT_EQ(server_.requests()[0].target.find("client_id"), std::string::npos);  // no app id is set

  // A new manager reads the stored copy; a file that is no property list leaves no configuration.
  const auto stored = config.path();  // the manager it belongs to goes with the reset
  ConfigManager::resetForTesting();
  EXPECT_EQ(ConfigManager::GetInstance().config()["CommonSSOMarfoSchema"].asString(), "s2");
  ASSERT_TRUE(platform::writeFileAtomically(stored, platform::Data{'x'}).ok());
  // The manager in memory was built from the good file, so it has to be dropped for the next
  // GetInstance to meet the damaged one.
  ConfigManager::resetForTesting();
  EXPECT_TRUE(ConfigManager::GetInstance().config().isNull());
  // Reporting is off without a configuration, unlike for a manager that has no file yet, which
  // starts enabled.
  EXPECT_FALSE(ConfigManager::GetInstance().isDataReportEnable());
}

// The answers go straight to the handler, with no request. The first succeeds but has no known
// key, the second has a known key beside a body "ret" of 1.
TEST_F(ConfigManagerTest, AnAnswerWithoutKnownKeysOrWithAnErrorChangesNothing) {
  auto& config = ConfigManager::GetInstance();
  APIResponse answer;
  answer.jsonResponse = platform::Value::dictionary({{"ret", 0}, {"other", 1}});
  config.requestConfigResponse(answer);
  answer.jsonResponse = platform::Value::dictionary({{"ret", 1}, {"Common_ta_enable", 0}});
  config.requestConfigResponse(answer);
  // Now the error is in the response's own code and the body has no "ret", so the two places an
  // error can stand are tested apart.
  answer.retCode = 1;
  answer.jsonResponse = platform::Value::dictionary({{"Common_ta_enable", 0}});
  config.requestConfigResponse(answer);
  EXPECT_FALSE(std::filesystem::exists(config.path()));
  // A time stamp still at 0 means that a refused answer does not count as a refresh.
  EXPECT_EQ(config.config()["ConfigTimeStamp"].asDouble(), 0.0);
  EXPECT_TRUE(config.isDataReportEnable());
}

// The head picture's answers reach the delegate's "setUserHeadpicResponse:".
class CorvathOpenApiCalls : public opentest::OpenApiTest {
 protected:
  std::shared_ptr<opentest::StandInSession> session = std::make_shared<opentest::StandInSession>();
  std::shared_ptr<opentest::RecordingApiDelegate> delegate =
      std::make_shared<opentest::RecordingApiDelegate>(std::set<std::string>{"setUserHeadpicResponse:"});
};

TEST_F(CorvathOpenApiCalls, AHeadPictureLargerThan3264By2448IsRefusedThroughTheCallback) {
  auto api = std::make_shared<CorvathOpenApi>(session, delegate);
  // The limit is inclusive: a picture of exactly 3264 by 2448 goes on to the session's head
  // picture view.
  EXPECT_TRUE(api->setUserHeadpic(platform::Image::withColor({1, 0, 0, 1}, {3264, 2448}), "a.png"));
  EXPECT_EQ(session->headPicturesShown, 1);
  EXPECT_TRUE(delegate->answers.empty());
  // Each size is one pixel over in one direction, so width and height are checked separately.
  for (platform::Size size : {platform::Size{3265, 2448}, platform::Size{3264, 2449}}) {
    EXPECT_TRUE(api->setUserHeadpic(platform::Image::withColor({1, 0, 0, 1}, size), "a.png"));
  }
  // A missing picture also returns true and reports through the callback, which makes it the third
  // answer.
  EXPECT_TRUE(api->setUserHeadpic(nullptr, "a.png"));
  ASSERT_EQ(delegate->answers.size(), 3u);
  EXPECT_EQ(delegate->answers[0].second.detailRetCode, 65536);
  EXPECT_EQ(delegate->answers[0].second.errorMsg, "设置头像图片过大, 需要小于(3264 * 2448)");
  EXPECT_EQ(session->headPicturesShown, 1);
  // Without a picture there is no upload, and -1 stands in place of a sequence number.
  EXPECT_EQ(api->didFinishedSetUserLocalPic(nullptr, "x"), -1);
}

TEST_F(CorvathOpenApiCalls, RequestsThatCannotGoAnswerNothingAndSendNothing) {
  testsupport::HTTPTestServer server;
  platform::Settings::shared().setOverrideForTesting(kOpenPlatformApiServerSetting, server.url("/"));
  auto api = std::make_shared<CorvathOpenApi>(session, delegate);
  EXPECT_FALSE(api->requestWithParams({{"a", "1"}}, {}));
  EXPECT_FALSE(api->cgiRequestWithURL(server.url("/x"), "put", {}, {}));
  EXPECT_FALSE(api->cgiRequestWithURL("", "GET", {}, {}));
  auto request = api->requestWithParams({{"method", "user/get_user_info"}, {"a", "1"}}, {});
  ASSERT_TRUE(request);
  // The refused calls above used the same server, so finding this request at index 0 shows that
  // they sent nothing.
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return server.requestCount() >= 1; }, 10));
  // The "method" parameter becomes the path after the server's address and is taken out of the
  // query.
  EXPECT_EQ(server.requests()[0].path, "/user/get_user_info");
  EXPECT_EQ(server.requests()[0].target.find("method="), std::string::npos);
}

}  // namespace
