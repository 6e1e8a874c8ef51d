// The stand-in partner apps, registered as their schemes' handlers in a private XDG data folder:
// a sign-in request left on a pasteboard is answered through the pasteboard and our own scheme
// (delivered to this process through the launch-URL socket), with a token the service knows.
#include <gtest/gtest.h>

#include "app/urls/single_instance.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

constexpr const char* kOurScheme = "corvath100378214";

class PartnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(partner_.setUp());
    // The partner plays both apps; our scheme goes to the launch-URL forwarder.
    partner_.routeSchemes({"mmarfoopensdkapi", "mmarfoopensdk", "mkxopensdkssologin", "mkx", "zozudo"}, {kOurScheme});
  }
  void writeSettings(const std::string& behaviour, const std::string& service) {
    partner_.writeSettings(service, "map2024", behaviour);
  }
  std::string partnerLog() const { return partner_.log(); }
  testsupport::TemporaryFolder home_;
  testsupport::PartnerApps partner_{home_.path()};
};

}  // namespace

TEST_F(PartnerTest, TheMessengerSignsInThroughTheServiceAndAnswersThroughThePasteboard) {
  testsupport::ServiceProcess service;
  writeSettings("answer", service.address());
  RunLoop loop;
  std::vector<std::string> returned;
  auto socketPath = singleInstanceSocketPath(partner_.runFolder().c_str());
  ASSERT_TRUE(socketPath.ok());
  auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) {
    returned.push_back(url);
    return true;
  });
  ASSERT_TRUE(listener.ok()) << listener.error().description;

  auto pasteboard = Pasteboard::pasteboardWithUniqueName();
  ASSERT_TRUE(pasteboard);
  auto request = archivedDataWithRootObject(
      Value::dictionary({{"scope", "get_user_info"}, {"app_id", "100378214"}, {"client_id", "100378214"}, {"app_name", "地图"}}));
  ASSERT_TRUE(request.ok());
  ASSERT_TRUE(pasteboard->setDataForPasteboardType(*request, "mrappDataType").ok());

  ASSERT_TRUE(URLSchemeRegistry::shared().openURL("mkxOpensdkSSoLogin://SSoLogin/" + std::string(kOurScheme) + "/" +
                                                  pasteboard->name() + "?generalpastboard=0"));
  loop.runUntil([&] { return !returned.empty(); }, 30);
  ASSERT_EQ(returned.size(), 1u) << partnerLog();
  EXPECT_EQ(returned[0], std::string(kOurScheme) + "://mrapp/" + pasteboard->name() + "/0?generalpastboard=0");

  auto data = pasteboard->dataForPasteboardType("mrappDataType");
  ASSERT_TRUE(data);
  auto answer = unarchiveObjectWithData(*data, {});
  ASSERT_TRUE(answer.ok());
  const std::string token = (*answer)["access_token"].asString();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ((*answer)["expires_in"].asString(), "7776000");
  // The service knows the token and names the same user.
  auto me = URLConnection::sendSynchronousRequest(URLRequest(service.address() + "oauth2.0/m_me?access_token=" + token));
  ASSERT_TRUE(me.ok());
  const std::string text(me->data.begin(), me->data.end());
  EXPECT_NE(text.find("\"openid\":\"" + (*answer)["openid"].asString() + "\""), std::string::npos) << text;
  EXPECT_EQ(partnerLog().find(token), std::string::npos);  // no secret in the partner's log
}

TEST_F(PartnerTest, ASilentOrCancellingPartnerAnswersAsTold) {
  testsupport::ServiceProcess service;
  for (const std::string behaviour : {"silent", "cancel"}) {
    writeSettings(behaviour, service.address());
    const std::string type = "com.corvath." + std::string(kOurScheme);
    auto request = archivedDataWithRootObject(Value::dictionary({{"scope", "all"}, {"app_id", "100378214"}, {"app_name", "地图"}}));
    ASSERT_TRUE(Pasteboard::generalPasteboard()->setDataForPasteboardType(*request, type).ok());
    const std::string url = "mmarfoopensdkapi://mrapp/" + std::string(kOurScheme) + "/" + type + "/0?generalpastboard=1";
    // Run the partner in the foreground to see what it did.
    const std::string command = "'" + std::string(VURN_PARTNER_PROGRAM) + "' '" + url + "' 2>&1";
    if (behaviour == "silent") {
      EXPECT_EQ(system(command.c_str()), 0);
      EXPECT_NE(partnerLog().find("stays silent"), std::string::npos);
      // The request is still there, untouched.
      EXPECT_EQ(Pasteboard::generalPasteboard()->dataForPasteboardType(type), *request);
    } else {
      EXPECT_EQ(system(command.c_str()), 0);  // (nobody listens for our scheme here: the answer stays on the pasteboard)
      auto answer = unarchiveObjectWithData(*Pasteboard::generalPasteboard()->dataForPasteboardType(type), {});
      ASSERT_TRUE(answer.ok());
      EXPECT_EQ((*answer)["user_cancelled"].asString(), "YES");
    }
  }
}
