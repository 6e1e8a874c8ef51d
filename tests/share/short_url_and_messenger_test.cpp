// Short links from the real service, the messenger adapter over a stand-in of its share SDK,
// and the text-message helper.
#include <gtest/gtest.h>

#include "core/gv_connection_pool.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/url_connection.hpp"
#include "share/gv_short_url_converter.hpp"
#include "share/kx_sdk_manager.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

// By the time the second convertURL returns, the first callback has been called with nullopt,
// although the run loop has not turned in between. A newer conversion thus replaces the one that
// is waiting, and the replaced caller still gets its answer.
TEST(GVShortURLConverter, ConvertsThroughTheServiceAndResolvesBack) {
  testsupport::ServiceProcess service;
  Settings::shared().setOverrideForTesting(kShortLinkServerSetting, service.address());
  // The link holds characters with a meaning of their own in a URL. Sent to the service unescaped,
  // it would be cut at "&" or "#", and the Location compared below would come back shorter.
  const std::string link = "http://127.0.0.1:8620/loc/d.jsp?c=西单&n='x'#p";
  auto converter = std::make_shared<GVShortURLConverter>();
  std::vector<std::optional<std::string>> first, second;
  converter->convertURL("http://127.0.0.1/first", [&](const auto& s) { first.push_back(s); });
  converter->convertURL(link, [&](const auto& s) { second.push_back(s); });
  // The earlier caller hears nothing at once, before any answer.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], std::nullopt);
  // The service's answer is delivered through the main run loop, so the loop has to turn here. If
  // the wait runs out, the size check that follows stops the test before second[0] is read.
  RunLoop::main().runUntil([&] { return !second.empty(); }, 20);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_TRUE(second[0]);
  ASSERT_TRUE(second[0]->ends_with("?m")) << *second[0];
  // Checked again after the service has answered: the replaced caller must not be called a second
  // time.
  EXPECT_EQ(first.size(), 1u);

  // The short link leads back to the whole link, "&", "#", "?" and "'" included.
  const std::string shortURL = second[0]->substr(0, second[0]->size() - 2);
  // The two characters cut off are the "?m" that the converter appends, so the request below uses
  // the short link as the service gave it out.
  ASSERT_TRUE(shortURL.starts_with(service.address() + "s/"));
  URLRequest request(shortURL);
  // Were redirects followed, the client would go on to the link's target, and the 302 with its
  // Location header would not be the reply that is checked.
  request.setFollowsRedirects(false);
  auto reply = URLConnection::sendSynchronousRequest(request);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->response.statusCode(), 302);
  EXPECT_EQ(reply->response.valueForHTTPHeaderField("Location"), link);

  // The settings are shared by the whole process. Left in place, the override would point later
  // tests at a service that stops with this one.
  Settings::shared().setOverrideForTesting(kShortLinkServerSetting, Value());
}

// A missing "error" counts as success, while a value of 1 refuses the answer even when a short
// link is present. Valid JSON that is not an object, such as "[1]", gives nullopt just as text
// that is not JSON does.
TEST(GVShortURLConverter, ParsesAnswers) {
  EXPECT_EQ(GVShortURLConverter::parseResponse(R"({"error":0,"short_url":"http://s/a"})"), "http://s/a?m");
  EXPECT_EQ(GVShortURLConverter::parseResponse(R"({"short_url":"http://s/a"})"), "http://s/a?m");
  EXPECT_EQ(GVShortURLConverter::parseResponse(R"({"error":1,"short_url":"http://s/a"})"), std::nullopt);
  EXPECT_EQ(GVShortURLConverter::parseResponse(R"({"error":0})"), std::nullopt);
  EXPECT_EQ(GVShortURLConverter::parseResponse("[1]"), std::nullopt);
  EXPECT_EQ(GVShortURLConverter::parseResponse("not json"), std::nullopt);
}

namespace {

// Records what the manager asks of the SDK and sends nothing, so the tests can read back the
// order, the kind and the fields of the shares.
struct FakeShareSDK : KXShareSDK {
  bool installed = true;
  std::vector<std::string> openPlatforms;
  CorvathSessionDelegate* sessionDelegate = nullptr;
  struct Sent {
    std::string kind, url, title, description;
    // Notes whether PNG bytes came along, not what they show.
    bool hasPreview;
  };
  std::vector<Sent> sent;
  bool isKXInstalled() override { return installed; }
  bool isKXSupportApi() override { return installed; }
  void createOpenPlatform(const std::string& appId, CorvathSessionDelegate* delegate) override {
    openPlatforms.push_back(appId);
    sessionDelegate = delegate;
  }
  void sendNews(const std::string& url, const std::string& title, const std::string& description, const Data& png) override {
    sent.push_back({"news", url, title, description, !png.empty()});
  }
  // The text is stored as the description, with the URL and title left empty, so text shares are
  // checked through that field.
  void sendText(const std::string& text) override { sent.push_back({"text", "", "", text, false}); }
};

}  // namespace

// Three paths are covered in turn: a link of up to 255 characters goes out at once, a missing link
// turns the share into plain text, and a longer link goes through the short-link service first.
TEST(KXSDKManager, SendsNewsAndTextAndShortensLongLinks) {
  testsupport::ServiceProcess service;
  Settings::shared().setOverrideForTesting(kShortLinkServerSetting, service.address());
  auto sdk = std::make_shared<FakeShareSDK>();
  KXSDKManager& manager = KXSDKManager::defaultManager();
  manager.setShareSDK(sdk);
  EXPECT_TRUE(manager.isAvailable());
  // The scheme is "KX" followed by the app id in hexadecimal, padded to eight digits: 100378214 is
  // 0x05FBA666. The return check accepts both this form and the decimal one.
  EXPECT_EQ(KXSDKManager::hexReturnScheme(), "KX05FBA666");
  EXPECT_TRUE(KXSDKManager::isReturnURL("KX05FBA666://response"));
  EXPECT_TRUE(KXSDKManager::isReturnURL("100378214://x"));

  auto thumb = Image::withColor(Color::rgba(1, 0, 0), {8, 8});
  const std::string exact = "http://127.0.0.1/" + std::string(255 - 17, 'a');
  ASSERT_EQ(exact.size(), 255u);
  manager.sendNewsWithTitle(std::nullopt, "d", thumb, exact);
  ASSERT_EQ(sdk->sent.size(), 1u);
  EXPECT_EQ(sdk->openPlatforms, std::vector<std::string>{"100378214"});  // created on the first share
  EXPECT_EQ(sdk->sent[0].url, exact);
  EXPECT_EQ(sdk->sent[0].title, "");
  EXPECT_TRUE(sdk->sent[0].hasPreview);

  // Without a link there is no news item: the title and the picture are dropped and the
  // description alone goes out as text.
  manager.sendNewsWithTitle("t", "only the description", thumb, std::nullopt);
  ASSERT_EQ(sdk->sent.size(), 2u);
  EXPECT_EQ(sdk->sent[1].kind, "text");
  EXPECT_EQ(sdk->sent[1].description, "only the description");

  // One character more makes 256, which is over the limit.
  const std::string longer = exact + "b";
  manager.sendNewsWithTitle("long", "one", thumb, longer);
  EXPECT_EQ(sdk->sent.size(), 2u);  // waits for its short link
  RunLoop::main().runUntil([&] { return sdk->sent.size() > 2; }, 20);
  ASSERT_EQ(sdk->sent.size(), 3u);
  EXPECT_TRUE(sdk->sent[2].url.starts_with(service.address() + "s/")) << sdk->sent[2].url;
  // Title and description have to survive the wait for the service, as the share is sent from the
  // converter's answer.
  EXPECT_EQ(sdk->sent[2].title, "long");
  EXPECT_EQ(sdk->sent[2].description, "one");
  EXPECT_EQ(sdk->openPlatforms.size(), 1u);

  int returns = 0;
  auto token = NotificationCenter::defaultCenter().addObserver(GVMobileKXDidFinishSendingNotification,
                                                               [&](const Notification&) { ++returns; });
  // The notification is posted within the call, so the count is right without a turn of the run
  // loop.
  manager.handleBackFromKX();
  EXPECT_EQ(returns, 1);

  // Availability is asked of the SDK anew, so a messenger removed while the app runs is noticed.
  sdk->installed = false;
  EXPECT_FALSE(manager.isAvailable());
  manager.setShareSDK(nullptr);
  Settings::shared().setOverrideForTesting(kShortLinkServerSetting, Value());
}

// The limit counts characters, as the messenger does: a link of Chinese text within 255 goes
// as it is, however many bytes it takes.
TEST(KXSDKManager, TheLongestLinkIsCountedInCharacters) {
  auto sdk = std::make_shared<FakeShareSDK>();
  KXSDKManager& manager = KXSDKManager::defaultManager();
  manager.setShareSDK(sdk);
  std::string link = "http://127.0.0.1/loc/d.jsp?n=";
  while (platform::utf16Length(link) < 255) link += "西";
  // The prefix has 29 characters and the loop adds 226 more to reach 255. At three UTF-8 bytes for
  // each added one, that makes 29 + 678 = 707 bytes, so a limit counted in bytes would send this
  // link to be shortened.
  ASSERT_GT(link.size(), 255u);
  manager.sendNewsWithTitle("t", "d", nullptr, link);
  ASSERT_EQ(sdk->sent.size(), 1u) << "sent at once, not shortened";
  EXPECT_EQ(sdk->sent[0].url, link);
  manager.setShareSDK(nullptr);
}

// The open-platform object is made with the adapter as its session delegate, which only notes
// what it hears.
TEST(KXSDKManager, HearsTheOpenPlatformsSessionAndNotesIt) {
  auto sdk = std::make_shared<FakeShareSDK>();
  KXSDKManager& manager = KXSDKManager::defaultManager();
  manager.setShareSDK(sdk);
  // The open platform is created by the first share, not by setShareSDK, so a share is needed
  // before the delegate can be checked. One without a link will do.
  manager.sendNewsWithTitle("t", "d", nullptr, std::nullopt);
  ASSERT_EQ(sdk->sessionDelegate, &manager);
  const LogLevel level = logLevel();
  setLogLevel(LogLevel::Debug);
  // Capturing has to begin before the callbacks run, and reading the captured text ends it. The
  // log level is put back afterwards because it applies to the whole process.
  testing::internal::CaptureStderr();
  manager.corvathDidLogin();
  manager.corvathDidNotLogin(true);
  manager.corvathDidNotNetWork();
  // Both handlers take a null pointer here and still return true, so they must not read through
  // the request or the response.
  EXPECT_TRUE(manager.onCorvathReq(nullptr));
  EXPECT_TRUE(manager.onCorvathResp(nullptr));
  const std::string lines = testing::internal::GetCapturedStderr();
  setLogLevel(level);
  for (const char* line : {"get did login!", "get did not login!", "get network error!", "get req", "get resp"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line;
  }
  manager.setShareSDK(nullptr);
}
