// The SDK's popup web window over a real web view and pages served on 127.0.0.1: the window slides
// in above the host and moves it off the screen, a page's calls through the window's scheme run
// (and only those), the bar buttons a page sets run their scripts, failures are sorted, the local
// page loads from its file against the social-space host, and a close goes once.
#include <gtest/gtest.h>

#include <filesystem>

#include "openplatform/web/pz_web_view_kit.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_error.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "tests/support/refused_port.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// The web tests drive one PZWebViewKit over pages routed on a local HTTPTestServer, then read the
// outcome from the kit's windows and bars, the requests the server recorded and the strings
// RecordingKitDelegate collected. Loads finish asynchronously, so a test opens an address, turns
// the main run loop through waitFor until a condition holds, and only then asserts. The fixture
// puts up a key host window before it makes the kit, because several tests follow that window's
// position and key status. Settings are shared by the process, so overrides are cleared after each
// fixture test. The closing navigation bar image test needs neither page nor window.
testsupport::HTTPTestResponse html(std::string body) {
  testsupport::HTTPTestResponse response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = std::move(body);
  return response;
}

// The page side of a call: a hidden frame loading the window's address.
constexpr const char* kPageCall =
    "<script>function pzCall(op){var a=[];for(var i=1;i<arguments.length;i++)a.push(encodeURIComponent(arguments[i]));"
    "var f=document.createElement('iframe');f.style.display='none';"
    "f.src='PZWebViewKit://'+op+(a.length?'/'+a.join('/'):'');document.documentElement.appendChild(f);}</script>";

// The seconds are a ceiling, not a delay: the loop stops as soon as the predicate holds. A false
// return means time ran out, which is why callers wrap the call in ASSERT_TRUE.
bool waitFor(const std::function<bool()>& predicate, double seconds = 30) {
  return RunLoop::main().runUntil(predicate, seconds);
}

// Turns each callback into a short string, so one comparison checks the kind, the code, the order
// and the number of reports. A network failure with code -1009 is kept as "network -1009".
struct RecordingKitDelegate : PZWebViewKitDelegate {
  std::vector<std::string> heard;
  std::vector<std::string> asked;
  void webViewKitDidFinishedWithError(PZWebViewKit&, const std::optional<Error>& error) override {
    // A close with no load error to tell gives the bare word; otherwise the error's code follows
    // it.
    heard.push_back(error ? "finished " + std::to_string(error->code) : "finished");
  }
  void webViewKitDidLoadWithContentError(PZWebViewKit&, const Error& error) override {
    heard.push_back("content " + std::to_string(error.code));
  }
  void webViewKitDidLoadWithNetworkError(PZWebViewKit&, const Error& error) override {
    heard.push_back("network " + std::to_string(error.code));
  }
  std::optional<bool> webViewKitShouldStartLoadWithRequest(PZWebViewKit&, const std::string& url,
                                                           WebNavigationType) override {
    // Requests are kept apart from the reports in heard, so ordinary page loads do not disturb the
    // exact comparisons made on that list.
    asked.push_back(url);
    return true;
  }
};

class WebViewKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_shared<Window>();
    host_->setRootViewController(std::make_shared<ViewController>());
    // The host must be key before the kit opens anything, so that a test can see it lose that
    // status and get it back after a close.
    host_->makeKeyAndVisible();
    kit_ = std::make_shared<PZWebViewKit>();
  }
  void TearDown() override {
    // The kit holds the address of delegate_, and members are destroyed in reverse order of
    // declaration, so delegate_ would go before kit_. Dropping the kit here ends the fixture's
    // hold on it while the delegate, host and server still exist.
    kit_.reset();
    // Empty values take the overrides out again; otherwise the next test in the process would
    // inherit a server address or a bundle folder that is gone.
    Settings::shared().setOverrideForTesting(std::string(kSocialWebServerSetting), Value());
    Settings::shared().setOverrideForTesting("OpenPlatformSdkBundle", Value());
  }
  std::string evaluate(const std::string& script) {
    return kit_->webViewController()->webview()->stringByEvaluatingJavaScriptFromString(script);
  }
  // A web view that has not begun a load is not loading either, so the address must be non-empty
  // too. After a second loadURL the earlier page's address still meets that condition, so tests
  // that load again also compare the address or ask the page itself.
  bool pageLoaded() {
    auto* page = kit_->webViewController();
    return page && page->webview() && !page->webview()->isLoading() && !page->webview()->currentURL().empty();
  }

  testsupport::HTTPTestServer server_;
  std::shared_ptr<Window> host_;
  std::shared_ptr<PZWebViewKit> kit_;
  // Passed to the kit by plain address, so it has to outlive every load and close the kit may
  // still report.
  RecordingKitDelegate delegate_;
};

// The page makes three calls while it loads: a title, a right button bound to a script, and
// "evaluate-", which is not open to pages. The first two must take effect, and the third must
// leave only a line in the log.
TEST_F(WebViewKitTest, TheWindowSlidesInAboveTheHostAndAPageCallsItsOperations) {
  server_.route("/page", html(std::string("<html><head><title>页面</title>") + kPageCall +
                              "</head><body><p id='taps'>0</p><script>"
                              "pzCall('setNavigationTitle-', '授权 登录');"
                              "pzCall('setRightNavigationBarButton-bindingJS-', '完成',"
                              "  \"var t=document.getElementById('taps');t.textContent=String(Number(t.textContent)+1)\");"
                              "pzCall('evaluate-', 'alert(1)');"
                              "</script></body></html>"));
  const Rect screen = Screen::mainScreen().bounds();
  // The empty title lets webTitle fall back to the page's own, while the bar's title comes from
  // the page's call. The two are checked against different strings below.
  ASSERT_TRUE(kit_->openWithUrl(server_.url("/page"), "", &delegate_));
  Window* window = kit_->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Window::keyWindow(), window);
  EXPECT_EQ(window->frame().minX(), 0) << "the model frame is the slide's end; the layer starts a screen to the left";
  EXPECT_EQ(host_->frame().minX(), screen.width()) << "the host moves off the screen while the window shows";
  EXPECT_EQ(kit_->windowsArray(), std::vector<Window*>{window});
  ASSERT_NE(kit_->navigationController()->leftBarButton(), nullptr);
  EXPECT_EQ(kit_->navigationController()->leftBarButton()->currentTitle(), "关闭");

  // (The engine hands the address over with its scheme in lower case.)
  testing::internal::CaptureStderr();
  // The button appears only once the page's script has run and its hidden frame's address has
  // reached the window, so this wait also shows that the call arrived.
  ASSERT_TRUE(waitFor([&] { return kit_->navigationController()->rightBarButton() != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return pageLoaded(); }));
  RunLoop::main().runFor(0.5);  // the refused call comes after the others
  // The capture ends before the assertions that follow, so their failure messages are not
  // swallowed by it.
  const std::string log = testing::internal::GetCapturedStderr();
  // encodeURIComponent leaves parentheses as they are, so "alert(1)" appears in the log just as
  // the page wrote it.
  EXPECT_NE(log.find("refused the page call \"pzwebviewkit://evaluate-/alert(1)\": no page-callable operation"),
            std::string::npos) << log;
  // The title left the page percent-encoded, its space as %20, so this also checks that arguments
  // are decoded before use.
  EXPECT_EQ(kit_->navigationController()->navigationBar().title(), "授权 登录");
  EXPECT_EQ(kit_->webViewController()->webTitle(), "页面") << "without a title given, the page's own";
  // The calls load in frames of their own, so the main page must keep its address.
  EXPECT_EQ(kit_->webViewController()->webview()->currentURL(), server_.url("/page")) << "no call navigates";
  const auto& right = kit_->webViewController()->rightBarButtonItem();
  ASSERT_TRUE(right && right->systemItem());
  // The page sent only the text "完成", which is expected to become the system's Done item and not a
  // plain titled button.
  EXPECT_EQ(*right->systemItem(), BarButtonSystemItemDone);
  for (const char* url : {"PZWebViewKit://setNavigationTitle-/%E6%8E%88%E6%9D%83%20%E7%99%BB%E5%BD%95"}) {
    EXPECT_TRUE(std::find(delegate_.asked.begin(), delegate_.asked.end(), url) == delegate_.asked.end())
        << "calls are the window's, never its delegate's";
  }

  // Each tap on "完成" runs its script once.
  for (int tap = 1; tap <= 2; ++tap) {
    kit_->navigationController()->rightBarButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    // The bound script adds one to the number in the "taps" paragraph, so the text equals the
    // count of taps once the script has run.
    ASSERT_TRUE(waitFor([&] { return evaluate("document.getElementById('taps').textContent") == std::to_string(tap); }))
        << "tap " << tap;
  }
  // The wait above ends the moment the text reads 2. The extra time lets a late second run of the
  // script show up as 3.
  RunLoop::main().runFor(0.3);
  EXPECT_EQ(evaluate("document.getElementById('taps').textContent"), "2");
}

// Three closes are asked for, one through the button and two while the window is still sliding
// out. The delegate must hear a single "finished", without a code because the page loaded without
// error.
TEST_F(WebViewKitTest, ACloseGoesOnceAndBringsTheHostBack) {
  server_.route("/page", html("<html><body>page</body></html>"));
  kit_->openWithUrl(server_.url("/page"), "标题", &delegate_);
  ASSERT_TRUE(waitFor([&] { return pageLoaded(); }));
  EXPECT_EQ(kit_->navigationController()->navigationBar().title(), "标题");
  // The address is kept to show that the same window stays in place until the slide-out ends.
  Window* window = kit_->window();

  kit_->onClickClose();  // the "关闭" button
  EXPECT_TRUE(kit_->isClosing());
  EXPECT_EQ(kit_->window(), window) << "the window slides out first";
  kit_->doClose();
  kit_->doCloseWithNotAnimation();
  EXPECT_EQ(kit_->window(), window) << "a close during the slide-out does nothing";
  // The slide-out needs the run loop to turn. isClosing is expected to stay true until the window
  // is dropped and to be false afterwards.
  ASSERT_TRUE(waitFor([&] { return kit_->window() == nullptr; }, 2));
  EXPECT_FALSE(kit_->isClosing());
  EXPECT_EQ(delegate_.heard, std::vector<std::string>{"finished"});
  EXPECT_EQ(host_->frame().minX(), 0);
  EXPECT_EQ(Window::keyWindow(), host_.get());
}

// The second open finds the host already moved off the screen. If that shifted place were taken as
// the host's home, the close would bring it back to the screen's width and not to 0.
TEST_F(WebViewKitTest, ReopeningAShownWindowLeavesTheHostWhereItBelongs) {
  server_.route("/page", html("<html><body>page</body></html>"));
  kit_->openWithUrl(server_.url("/page"), "一", &delegate_);
  kit_->openWithUrl(server_.url("/page"), "二", &delegate_);
  // The host has moved by one screen width, not two, although two windows were opened.
  EXPECT_EQ(host_->frame().minX(), Screen::mainScreen().bounds().width());
  kit_->doCloseWithNotAnimation();
  // No wait is needed here: the close without animation has dropped the window by the time it
  // returns.
  EXPECT_EQ(kit_->window(), nullptr);
  EXPECT_EQ(host_->frame().minX(), 0) << "the host comes back after a window replaced another";
}

TEST_F(WebViewKitTest, LoadFailuresAreSortedAndTheWindowStaysOpen) {
  server_.route("/page", html("<html><body>page</body></html>"));
  kit_->openWithUrl(server_.url("/page"), "", &delegate_);
  ASSERT_TRUE(waitFor([&] { return pageLoaded(); }));
  struct Case {
    Error error;
    const char* heard;  // nothing: nobody hears it
  };
  // The sorting depends on domain and code together. A cancelled load goes to the content callback
  // and WebKitErrorDomain 102 is dropped, while 101 from that same domain counts as a network
  // error, as being offline does.
  const Case cases[] = {
      {Error{std::string(kURLErrorDomain), URLErrorCancelled, "cancelled", Value()}, "content -999"},
      {Error{"WebKitErrorDomain", 102, "frame load interrupted", Value()}, nullptr},
      {Error{std::string(kURLErrorDomain), URLErrorNotConnectedToInternet, "offline", Value()}, "network -1009"},
      {Error{"WebKitErrorDomain", 101, "other", Value()}, "network 101"},
  };
  for (const Case& c : cases) {
    delegate_.heard.clear();
    // The controller's failure callback is called directly, so the answer is there on return and
    // no run loop turn is needed. The list is cleared before each case to keep the cases apart.
    kit_->webViewControllerDidFailLoadWithError(*kit_->webViewController(), c.error);
    EXPECT_EQ(delegate_.heard, c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{}) << c.error.description;
  }

  // A page that cannot be reached, for real.
  delegate_.heard.clear();
  // The object stays in scope until the test ends, so its address goes on refusing connections
  // during the load.
  const testsupport::RefusedPort closed;
  // The load goes into the window that is already open; a failure must not close it.
  kit_->loadURL(closed.url(), "", &delegate_);
  ASSERT_TRUE(waitFor([&] { return !delegate_.heard.empty(); }));
  EXPECT_EQ(delegate_.heard, std::vector<std::string>{"network " + std::to_string(URLErrorCannotConnectToHost)});
  EXPECT_NE(kit_->window(), nullptr);
  kit_->doCloseWithNotAnimation();
  // Only the last entry is compared, because the network report from the failed load is still in
  // the list before it.
  EXPECT_EQ(delegate_.heard.back(), "finished " + std::to_string(URLErrorCannotConnectToHost))
      << "the close tells the last load error";
}

TEST_F(WebViewKitTest, ASilentServerTimesOutAsANetworkErrorAndPagesAreAlwaysAskedForAgain) {
  server_.route("/page", html("<html><body>page</body></html>"));
  testsupport::HTTPTestResponse silent;
  // The request is accepted but left without a response, so only the client's own time limit can
  // end the load.
  silent.neverAnswer = true;
  server_.route("/silent", silent);
  kit_->openWithUrl(server_.url("/page"), "", &delegate_);
  ASSERT_TRUE(waitFor([&] { return pageLoaded(); }));
  // This is the default limit. The test lowers it to one second further down so that it need not
  // wait the full time.
  EXPECT_EQ(kit_->webViewController()->requestTimeoutInterval(), 30);

  // A page the server keeps for an hour is still asked of the server on the next load.
  testsupport::HTTPTestResponse kept = html("<html><body>kept</body></html>");
  // The header allows the page to be reused for 3600 seconds, so a second request can come only
  // from the kit asking past the cache.
  kept.headers.emplace_back("Cache-Control", "max-age=3600");
  server_.route("/kept", kept);
  for (size_t load = 1; load <= 2; ++load) {
    kit_->loadURL(server_.url("/kept"), "", &delegate_);
    ASSERT_TRUE(waitFor([&] { return pageLoaded() && kit_->webViewController()->webview()->currentURL() == server_.url("/kept"); }));
    size_t asked = 0;
    // Each match adds true as 1. Filtering by path leaves out the first page and whatever else the
    // server was asked for.
    for (const auto& request : server_.requests()) asked += request.path == "/kept";
    // After the second load the count must be 2; an answer from the cache would leave it at 1.
    EXPECT_EQ(asked, load) << "load " << load;
  }

  // A server that takes the request and never answers: the spinner stops and the delegate hears
  // of a time-out, once.
  delegate_.heard.clear();
  kit_->webViewController()->setRequestTimeoutInterval(1);
  kit_->loadURL(server_.url("/silent"), "", &delegate_);
  // Seeing the spinner run first gives the later check its meaning: it has stopped, and did not
  // merely fail to start.
  ASSERT_TRUE(waitFor([&] { return kit_->webViewController()->activityIndicatorView()->isAnimating(); }, 5));
  ASSERT_TRUE(waitFor([&] { return !delegate_.heard.empty(); }, 10));
  // Allows half a second for an unwanted second report and returns early if one comes. The
  // comparison below then fails on the extra entry.
  RunLoop::main().runUntil([&] { return delegate_.heard.size() > 1; }, 0.5);
  EXPECT_EQ(delegate_.heard, std::vector<std::string>{"network " + std::to_string(URLErrorTimedOut)});
  EXPECT_FALSE(kit_->webViewController()->activityIndicatorView()->isAnimating());
  EXPECT_NE(kit_->window(), nullptr) << "the window stays open";
}

TEST_F(WebViewKitTest, TheLocalPageLoadsFromItsFileWithTheBarHiddenAndResolvesAgainstTheSocialHost) {
  testsupport::TemporaryFolder bundle;
  ASSERT_TRUE(writeFileAtomically(bundle.path() / "local.html",
                                  std::string_view("<html><head><title>本地</title></head><body>"
                                                   "<a id='rel' href='story/next'>next</a>"
                                                   "<img id='pic' src='pic.png'></body></html>"))
                  .ok());
  // The image's content does not matter; the test looks only at which path the server is asked
  // for.
  server_.route("/pic.png", html(""));
  // The override goes in before the page is opened, because the page's relative addresses are
  // resolved against it.
  Settings::shared().setOverrideForTesting(std::string(kSocialWebServerSetting), Value(server_.url("/")));
  // The query is part of the address handed to the kit and must still be visible to the page's
  // script, which is checked through location.search.
  const std::string address = "file://" + (bundle.path() / "local.html").string() + "?iface=AppInvitation&x=1";
  kit_->openWithUrl(address, "", &delegate_);
  EXPECT_TRUE(kit_->navigationController()->isNavigationBarHidden());
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; }));
  EXPECT_EQ(server_.requests()[0].path, "/pic.png") << "the page's relative address resolves on the social host";
  ASSERT_TRUE(waitFor([&] { return pageLoaded(); }));
  // The href property gives the resolved address, so 'story/next' reads as the test server's
  // "/story/next" although the page came from a file.
  EXPECT_EQ(evaluate("document.getElementById('rel').href"), server_.url("/story/next"));
  EXPECT_EQ(evaluate("location.search"), "?iface=AppInvitation&x=1");

  // Through the bundle as well: host "localhost" names the bundle's own page.
  Settings::shared().setOverrideForTesting("OpenPlatformSdkBundle", Value(bundle.path().string()));
  EXPECT_TRUE(PZWebViewController::isLocalPage("http://localhost/local.html?a=1"));
  EXPECT_FALSE(PZWebViewController::isLocalPage("http://127.0.0.1/local.html"));
  EXPECT_FALSE(PZWebViewController::isLocalPage("file:///x/local.html.bak"));
  kit_->loadURL("http://localhost/local.html?a=2", "", &delegate_);
  // pageLoaded would already be true from the earlier load, so the test waits for the new query,
  // which only the newly loaded page can report.
  ASSERT_TRUE(waitFor([&] { return evaluate("location.search") == "?a=2"; }));
}

// There are three outcomes: no configuration gives the built-in image, a string is taken as a path
// below the resources, and a value of another type gives no path at all.
TEST(PZWebNavigationBarImage, TheConfigurationNamesTheBarImage) {
  const std::string resources = Bundle::main().resourcePath().string();
  EXPECT_EQ(PZWebNavigationController::navigationBarImagePath(Value()),
            std::filesystem::path(resources) / "CorvathOpenApi_IOS_Bundle.bundle/corvathSDKNavigationBar.png");
  // The expected path is joined as text on purpose. The configured value starts with a slash, and
  // the filesystem "/" operator would treat it as absolute and throw the resource folder away.
  EXPECT_EQ(PZWebNavigationController::navigationBarImagePath(Value::dictionary({{"NavigationBar", "/My.bundle/bar.png"}})),
            std::filesystem::path(resources + "/My.bundle/bar.png"));
  EXPECT_EQ(PZWebNavigationController::navigationBarImagePath(Value::dictionary({{"NavigationBar", 3}})), std::nullopt);
}

}  // namespace
