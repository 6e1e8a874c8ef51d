// A web view against pages served on 127.0.0.1: loads, what the delegate is asked and told, the
// history, stopping, failures, scripts, and navigations to schemes the page must not load.
#include <gtest/gtest.h>

#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_error.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "tests/platform/web/web_test_support.hpp"
#include "tests/support/refused_port.hpp"

using namespace platform;
using webtest::RecordingDelegate;
using webtest::waitFor;

namespace {

// The status defaults to 200. Another one still carries the body, which lets a test serve a 404
// that has a page to show.
testsupport::HTTPTestResponse htmlPage(std::string body, int status = 200) {
  testsupport::HTTPTestResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = std::move(body);
  return response;
}

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The link is a block of 320 by 200 near the page's top left corner, large enough to lie under
    // the point (100, 100) that the click test presses.
    server_.route("/", htmlPage("<html><head><title>首页</title></head><body>"
                            "<a id='next' href='/second' style='display:block;width:320px;height:200px'>next</a>"
                            "</body></html>"));
    server_.route("/second", htmlPage("<html><head><title>第二页</title></head><body>two</body></html>"));
    server_.route("/third", htmlPage("<html><body>three</body></html>"));
    webView_ = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    webView_->setDelegate(delegate_);
  }

  // Waits for the load to end either way, so it serves refused loads as well as good ones. It
  // returns void because ASSERT_TRUE needs that, and a timeout leaves this helper but not the test
  // that called it.
  void loadAndWait(const std::string& url) {
    // Read before the request goes out. The counters run on through the whole test, so the wait is
    // for a rise above this value and not for a fixed number.
    const int before = delegate_->finishes + delegate_->failures;
    webView_->loadRequest(url);
    ASSERT_TRUE(waitFor([&] { return delegate_->finishes + delegate_->failures > before; })) << url;
  }
  // The count is the total since the test began, not the number still to come: after two loads,
  // going back is awaited with 3.
  bool waitForFinishes(int count) {
    return waitFor([&] { return delegate_->finishes >= count; });
  }

  // Members are destroyed in reverse order, so the view goes first and the server it loads from
  // last.
  testsupport::HTTPTestServer server_;
  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
  std::shared_ptr<WebView> webView_;
};

TEST_F(WebViewTest, LoadAsksStartsAndFinishesThenScriptsAnswerInChinese) {
  loadAndWait(server_.url("/"));
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(delegate_->asked.empty());
  EXPECT_EQ(delegate_->asked.front().url, server_.url("/"));
  EXPECT_EQ(delegate_->asked.front().type, WebNavigationType::Other);
  // Comparing the whole list also rules out a second start or finish and a wrong order.
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "finish"}));
  EXPECT_FALSE(webView_->isLoading());
  EXPECT_FALSE(webView_->canGoBack());
  EXPECT_EQ(webView_->currentURL(), server_.url("/"));

  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("document.title"), "首页");
  // The brackets make the sum a number before it joins the text: without them the answer would be
  // "地图11".
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("'地图' + (1 + 1)"), "地图2");
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("undefined"), "");
  // A script that throws answers "" to the phone-style call, and the error to the other.
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("throw new Error('坏了')"), "");
  // Stays empty until the callback runs, which keeps "not answered yet" apart from "answered with
  // an error".
  std::optional<Result<std::string>> thrown;
  webView_->evaluateJavaScript("throw new Error('坏了')", [&](Result<std::string> r) { thrown = std::move(r); });
  ASSERT_TRUE(waitFor([&] { return thrown.has_value(); }));
  ASSERT_FALSE(thrown->ok());
  EXPECT_NE(thrown->error().description.find("坏了"), std::string::npos);
}

TEST_F(WebViewTest, ClickedLinkAndScriptNavigationAreToldApart) {
  loadAndWait(server_.url("/"));
  // A tap on the link.
  webView_->touchesBegan({}, nullptr);  // no touch: ignored
  auto& engine = webView_->engine();
  // The pointer is moved to the link, pressed and released at one point, which the page takes as a
  // click. The events go straight to the engine, so the view's own touch handling has no part in
  // this.
  engine.sendPointer({WebPointerEvent::Kind::Motion, Point{100, 100}});
  engine.sendPointer({WebPointerEvent::Kind::Press, Point{100, 100}});
  engine.sendPointer({WebPointerEvent::Kind::Release, Point{100, 100}});
  // The first page was finish 1, so the page behind the link is finish 2 and the script's
  // navigation below is 3.
  ASSERT_TRUE(waitForFinishes(2));
  ASSERT_GE(delegate_->asked.size(), 2u);
  EXPECT_EQ(delegate_->asked[1].url, server_.url("/second"));
  EXPECT_EQ(delegate_->asked[1].type, WebNavigationType::LinkClicked);

  webView_->stringByEvaluatingJavaScriptFromString("location.href = '/third'; 'ok'");
  ASSERT_TRUE(waitForFinishes(3));
  EXPECT_EQ(delegate_->asked.back().url, server_.url("/third"));
  // A navigation started by a script has the same type as one from loadRequest. It is the click
  // that is marked apart.
  EXPECT_EQ(delegate_->asked.back().type, WebNavigationType::Other);
}

TEST_F(WebViewTest, HistoryGoesBackForwardAndReloads) {
  loadAndWait(server_.url("/"));
  loadAndWait(server_.url("/second"));
  EXPECT_TRUE(webView_->canGoBack());
  EXPECT_FALSE(webView_->canGoForward());

  webView_->goBack();
  // Moves through the history finish like loads do: two loads, then back, forward and reload bring
  // the total to 3, 4 and 5.
  ASSERT_TRUE(waitForFinishes(3));
  EXPECT_EQ(webView_->currentURL(), server_.url("/"));
  EXPECT_EQ(delegate_->asked.back().type, WebNavigationType::BackForward);
  EXPECT_TRUE(webView_->canGoForward());

  webView_->goForward();
  ASSERT_TRUE(waitForFinishes(4));
  EXPECT_EQ(webView_->currentURL(), server_.url("/second"));

  // Noted before the reload so that the rise checked below shows the page was fetched again from
  // the server.
  const size_t requests = server_.requestCount();
  webView_->reload();
  ASSERT_TRUE(waitForFinishes(5));
  EXPECT_EQ(delegate_->asked.back().type, WebNavigationType::Reload);
  EXPECT_GT(server_.requestCount(), requests);
  EXPECT_EQ(delegate_->failures, 0);
}

TEST_F(WebViewTest, StoppingALoadReportsItCancelled) {
  auto slow = htmlPage("<html><body>late</body></html>");
  // Holds the answer back, so the load is still under way when it is stopped.
  slow.delayBeforeHead = 5;
  server_.route("/slow", slow);
  webView_->loadRequest(server_.url("/slow"));
  // Waiting until the server has the request makes sure the stop meets a load that has really gone
  // out.
  ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0 && webView_->isLoading(); }));
  webView_->stopLoading();
  ASSERT_TRUE(waitFor([&] { return delegate_->failures > 0; }));
  EXPECT_EQ(delegate_->lastError.code, URLErrorCancelled);
  EXPECT_EQ(delegate_->lastError.domain, kURLErrorDomain);
  // Gives a late finish time to arrive; checking at once could miss it.
  webtest::runFor(0.3);
  EXPECT_EQ(delegate_->finishes, 0) << "a failed load is not also reported finished";
}

TEST_F(WebViewTest, RefusedPortFailsAndNotFoundPageFinishes) {
  const testsupport::RefusedPort closed;
  loadAndWait(closed.url());
  EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start", "fail -1004"}));
  // Reloading a page that never showed asks for it again.
  webView_->reload();
  ASSERT_TRUE(waitFor([&] { return delegate_->failures == 2; }));
  EXPECT_EQ(delegate_->events.back(), "fail -1004");

  // A 404 is a page like any other, and the next load after a failure is reported as itself.
  server_.route("/missing", htmlPage("<html><head><title>没有</title></head></html>", 404));
  loadAndWait(server_.url("/missing"));
  EXPECT_EQ(delegate_->events.back(), "finish");
  // Still the two failures of the refused port: the 404 added none.
  EXPECT_EQ(delegate_->failures, 2);
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("document.title"), "没有");
}

TEST_F(WebViewTest, OwnAndOtherSchemesReachTheDelegateAndAreNeverLoaded) {
  std::vector<std::string> opened;
  URLSchemeRegistry::shared().registerScheme("vurnmaptest", [&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  loadAndWait(server_.url("/"));

  struct Case {
    std::string url;
    bool delegateAllows;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"vurnmaptest://route?from=a", false, false},  // the page-to-app bridge: the delegate takes it
      {"vurnmaptest://open?id=7", true, true},      // allowed: goes to whoever opens that scheme
  };
  for (const auto& c : cases) {
    // Finding the prefix at position 0 is a starts-with test. Addresses of other schemes stay
    // allowed, and the tested scheme gets the answer of the case.
    delegate_->allow = [&](const std::string& url) { return url.rfind("vurnmaptest:", 0) != 0 || c.delegateAllows; };
    opened.clear();
    const size_t asked = delegate_->asked.size();
    webView_->stringByEvaluatingJavaScriptFromString("location.href = '" + c.url + "'; 'ok'");
    ASSERT_TRUE(waitFor([&] { return delegate_->asked.size() > asked; })) << c.url;
    EXPECT_EQ(delegate_->asked.back().url, c.url);
    // In the refused case nothing should be opened, and that can be seen only after an opening has
    // had time to happen.
    webtest::runFor(0.3);
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    EXPECT_EQ(webView_->currentURL(), server_.url("/")) << c.url;
    EXPECT_EQ(delegate_->failures, 0) << c.url;
  }
  // The registry is shared by the whole process and the handler refers to the local list, so it
  // must not stay registered after the test.
  URLSchemeRegistry::shared().unregisterScheme("vurnmaptest");
}

TEST_F(WebViewTest, HtmlStringResolvesAgainstItsBase) {
  // The src property reads back as a full address, so it shows which base the relative path was
  // joined to. The server answers /second with a page instead of a picture, which does not change
  // src.
  webView_->loadHTMLString("<html><body><img id='i' src='/second'></body></html>", server_.url("/"));
  ASSERT_TRUE(waitForFinishes(1));
  EXPECT_EQ(webView_->stringByEvaluatingJavaScriptFromString("document.getElementById('i').src"), server_.url("/second"));
}

TEST_F(WebViewTest, DragsScrollThePageAndTypedTextReachesIt) {
  server_.route("/long", htmlPage("<html><body style='height:3000px'><input id='q'></body></html>"));
  loadAndWait(server_.url("/long"));
  // Input reaches what the page has drawn: wait for its first picture.
  ASSERT_TRUE(waitFor([&] { return webView_->displayedFrame() != nullptr; }));
  // A drag is a run of small moves; the page may take the first few before its scrolling is set up.
  EXPECT_TRUE(waitFor([&] {
    // The page is 3000 px high in a view of 480, so there is room to scroll. The step is repeated
    // until scrollY leaves 0 or 5 seconds have passed.
    webView_->scrollBy(Point{0, 20});
    webtest::runFor(0.02);
    return webView_->stringByEvaluatingJavaScriptFromString("window.scrollY") != "0";
  }, 5)) << "a drag upwards shows what is below";

  webView_->stringByEvaluatingJavaScriptFromString("document.getElementById('q').focus(); 'ok'");
  webView_->insertText("ab北京");
  // Takes away one character, not one byte: 京 is three bytes in UTF-8, and "ab北" has to remain
  // whole.
  webView_->deleteBackward();
  EXPECT_TRUE(waitFor([&] {
    return webView_->stringByEvaluatingJavaScriptFromString("document.getElementById('q').value") == "ab北";
  }, 5)) << webView_->stringByEvaluatingJavaScriptFromString("document.getElementById('q').value");
}

}  // namespace
