// Once the runtime is set up, the SDK's fixed script URL is answered from the SDK's bundle by the
// process's URL loading, and nothing else is: the same URL with a query, or another method, goes
// out as usual (here to a closed port, so it fails).
#include "openplatform/jsbridge/corvath_url_cache.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/openplatform/jsbridge/bridge_test_support.hpp"

using bridgetest::BridgeTest;

TEST_F(BridgeTest, TheFixedScriptURLIsAnsweredFromTheBundleAndNothingElseIs) {
  // Port 9 of the loopback takes no connection.
  const std::string url = "http://127.0.0.1:9/jssdk.js";
  platform::Settings::shared().setOverrideForTesting(CorvathURLCache::kScriptURLSetting, url);
  ASSERT_TRUE(startBridge());
  ASSERT_TRUE(std::dynamic_pointer_cast<CorvathURLCache>(platform::URLCache::sharedURLCache()));

  auto answer = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(url));
  ASSERT_TRUE(answer.ok()) << answer.error().description;
  auto bundled = platform::readFile(*CorvathSdkBundle::pathForResource("jssdk", "js"));
  ASSERT_TRUE(bundled.ok());
  EXPECT_EQ(answer->data, bundled.value());
  EXPECT_EQ(answer->response.mimeType(), "text/javascript");
  EXPECT_EQ(answer->response.expectedContentLength(), int64_t(bundled.value().size()));

  struct Case {
    const char* what;
    platform::URLRequest request;
  };
  platform::URLRequest post(url);
  post.setHTTPMethod("POST");
  const std::vector<Case> others = {{"with a query", platform::URLRequest(url + "?v=2")}, {"a POST", post}};
  for (const auto& c : others) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(platform::URLConnection::sendSynchronousRequest(c.request).ok());
  }
  platform::URLCache::setSharedURLCache(nullptr);
}
