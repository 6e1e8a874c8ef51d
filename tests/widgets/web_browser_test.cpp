// The in-app browser against pages on 127.0.0.1: titles while loading and after, the tool bar's
// buttons following the history, the navigation-bar mode's back walk and retry button, and the
// no-network alert on failures.
#include <gtest/gtest.h>

#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/refused_port.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;

namespace {

// The title goes into the markup as it is, and the charset is declared because the titles here are
// Chinese UTF-8. An empty title still yields a title element, just with nothing in it.
testsupport::HTTPTestResponse page(const std::string& title) {
  testsupport::HTTPTestResponse response;
  response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  response.body = "<html><head><title>" + title + "</title></head><body>page</body></html>";
  return response;
}

struct LeftButtonRecorder : GVWebBrowserDelegate {
  int clicks = 0;
  void didClickLeftButton(GVWebBrowser&) override { ++clicks; }
};

class WebBrowserTest : public UiTest {
 protected:
  // The browser is only configured here, not shown: a test sets its address and mode first and
  // then calls open().
  void SetUp() override {
    UiTest::SetUp();
    server_.route("/one", page("第一页"));
    server_.route("/two", page("第二页"));
    server_.route("/untitled", page(""));
    window_ = makeWindow();
    browser_ = std::make_shared<GVWebBrowser>();
    browser_->setTitle("默认标题");
    browser_->setLeftButtonText("返回");
  }
  // The provider is static and outlives the fixture. The failure test installs a lambda that
  // refers to its local table, so it has to be cleared before another test can call it.
  void TearDown() override {
    PanelPresenter::dismissAll();
    GVWebBrowser::setNetworkUnreachableProvider(nullptr);
    UiTest::TearDown();
  }
  // Pushes the browser above a plain root controller, so that leaving it has somewhere to go.
  void open() {
    navigation_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window_->setRootViewController(navigation_);
    navigation_->pushViewController(browser_, false);
    settle();
  }
  // Runs the loop on real time (the engine's processes do) until `predicate` holds.
  bool waitFor(const std::function<bool()>& predicate) { return RunLoop::main().runUntil(predicate, 30); }
  // Asks both the engine's flag and the browser's own spinner, so the page has ended and the
  // browser has reacted to it.
  bool loaded() { return !browser_->webView()->isLoading() && !browser_->waitingView()->isAnimating(); }
  // The address is part of the condition because loaded() alone can still hold for the previous
  // page just after a new request.
  bool pageIs(const std::string& path) {
    return waitFor([&] { return loaded() && browser_->webView()->currentURL() == server_.url(path); });
  }
  // Counts only alerts carrying the no-network text; the cast gives null for other kinds of panel,
  // which are skipped.
  int alertsShown() {
    int count = 0;
    for (const auto& panel : PanelPresenter::openPanels()) {
      if (auto* alert = dynamic_cast<AlertView*>(panel.get()); alert && alert->message() == GVWebBrowser::kNoNetworkMessage) ++count;
    }
    return count;
  }

  testsupport::HTTPTestServer server_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<NavigationController> navigation_;
  std::shared_ptr<GVWebBrowser> browser_;
};

TEST_F(WebBrowserTest, ToolBarFollowsTheHistoryAndTheTitleFollowsThePage) {
  browser_->setUrlString(server_.url("/one"));
  open();
  // The loading state is read here, before pageIs() runs the loop until the load ends.
  EXPECT_EQ(browser_->navigationBar()->title(), GVWebBrowser::kLoadingTitle);
  EXPECT_TRUE(browser_->waitingView()->isAnimating());
  // 48 points above belong to the navigation bar and 43 below to the tool bar: a view 460 high
  // leaves 460 - 48 - 43 = 369 for the page.
  EXPECT_EQ(browser_->webView()->frame(), Rect(0, 48, 320, browser_->view()->bounds().height() - 48 - 43));
  ASSERT_TRUE(pageIs("/one"));
  EXPECT_EQ(browser_->navigationBar()->title(), "第一页");
  EXPECT_FALSE(browser_->goBackButton()->isEnabled());
  EXPECT_FALSE(browser_->refreshButton()->isHidden());
  EXPECT_TRUE(browser_->stopButton()->isHidden());

  // A second load in the same web view adds a history entry, which is what enables the back button
  // below.
  browser_->webView()->loadRequest(server_.url("/untitled"));
  ASSERT_TRUE(pageIs("/untitled"));
  EXPECT_EQ(browser_->navigationBar()->title(), "默认标题") << "an empty page title leaves the browser's";
  EXPECT_TRUE(browser_->goBackButton()->isEnabled());

  browser_->goBackButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
  ASSERT_TRUE(pageIs("/one"));
  // Going back leaves /untitled ahead in the history, so forward becomes available.
  EXPECT_TRUE(browser_->goForwardButton()->isEnabled());
  browser_->goForwardButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
  ASSERT_TRUE(pageIs("/untitled"));
}

TEST_F(WebBrowserTest, WithoutPreLoadingTitleTheTitleShowsWhileLoading) {
  browser_->setPreLoadingTitle(std::nullopt);
  browser_->setUrlString(server_.url("/one"));
  open();
  EXPECT_EQ(browser_->navigationBar()->title(), "默认标题");
}

TEST_F(WebBrowserTest, WithoutAnAddressNothingLoads) {
  open();
  EXPECT_FALSE(browser_->waitingView()->isAnimating());
  EXPECT_EQ(browser_->webView()->currentURL(), "");
}

TEST_F(WebBrowserTest, NavigationBarModeWalksBackThenLeaves) {
  auto recorder = std::make_shared<LeftButtonRecorder>();
  browser_->setUseNavigationBarAsWebViewControl(true);
  browser_->setUrlString(server_.url("/one"));
  open();
  EXPECT_EQ(browser_->goBackButton(), nullptr);
  // Without a tool bar only the top 48 points are taken: 412 of a view 460 high.
  EXPECT_EQ(browser_->webView()->frame(), Rect(0, 48, 320, browser_->view()->bounds().height() - 48));
  ASSERT_TRUE(pageIs("/one"));
  browser_->webView()->loadRequest(server_.url("/two"));
  ASSERT_TRUE(pageIs("/two"));

  // With /two above /one in the history, the first back step moves the page and leaves the
  // controller stack alone.
  browser_->handleBackButton();
  ASSERT_TRUE(pageIs("/one"));
  EXPECT_EQ(navigation_->topViewController(), browser_.get());

  // The delegate is set only now that the history is at its start, so the one click counted comes
  // from this step.
  browser_->setDelegate(recorder);
  browser_->handleBackButton();
  EXPECT_EQ(recorder->clicks, 1) << "no page to go back to: the delegate hears of it";
  browser_->setDelegate({});
  browser_->handleBackButton();
  // Gives the browser time to leave before the stack is read.
  wait(1);
  EXPECT_NE(navigation_->topViewController(), browser_.get()) << "without a delegate the browser leaves";
}

TEST_F(WebBrowserTest, FailuresShowRetryUnlessCancelledAndTheAlertWithoutNetwork) {
  struct Case {
    const char* name;
    bool navigationBarMode;
    bool stop;
    bool unreachable;
    bool retryShown;
    int alerts;
  };
  // A cancelled load is not a failure, so it shows neither retry nor alert. The last two rows
  // differ only in mode: the alert comes in both, the retry button only with the navigation bar.
  const std::vector<Case> cases = {
      {"refused, bar mode", true, false, false, true, 0},
      {"stopped, bar mode", true, true, false, false, 0},
      {"refused without network, bar mode", true, false, true, true, 1},
      {"refused without network, tool bar", false, false, true, false, 1},
  };
  auto slow = page("慢");
  // Holds back the reply so that stopLoading() below arrives while the request is still pending.
  slow.delayBeforeHead = 5;
  server_.route("/slow", slow);
  for (const auto& c : cases) {
    // Alerts left by the previous case would be added to this one's count.
    PanelPresenter::dismissAll();
    settle();
    GVWebBrowser::setNetworkUnreachableProvider([&] { return c.unreachable; });
    browser_ = std::make_shared<GVWebBrowser>();
    browser_->setUseNavigationBarAsWebViewControl(c.navigationBarMode);
    // Lives until the end of the loop body, so the retry below meets the same refused address.
    const testsupport::RefusedPort closed;
    browser_->setUrlString(c.stop ? server_.url("/slow") : closed.url());
    open();
    if (c.stop) {
      // Stopping waits until the request has reached the server. The count is not reset between
      // cases; this works because the refused cases never contact this server.
      ASSERT_TRUE(waitFor([&] { return server_.requestCount() > 0; })) << c.name << browser_->webView()->currentURL();
      browser_->webView()->stopLoading();
    }
    ASSERT_TRUE(waitFor([&] { return !browser_->waitingView()->isAnimating(); })) << c.name;
    settle();
    // A missing button passes here, which suits only rows that expect no retry: the block below
    // uses the button unchecked.
    if (browser_->retryButton()) {
      EXPECT_EQ(!browser_->retryButton()->isHidden(), c.retryShown) << c.name;
    }
    EXPECT_EQ(alertsShown(), c.alerts) << c.name;
    // Retry must hide itself and start the spinner at once. The load is then waited out so that it
    // does not run on into the next case.
    if (c.retryShown) {
      browser_->retryButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
      EXPECT_TRUE(browser_->retryButton()->isHidden()) << c.name;
      EXPECT_TRUE(browser_->waitingView()->isAnimating()) << c.name;
      ASSERT_TRUE(waitFor([&] { return !browser_->waitingView()->isAnimating(); })) << c.name;
    }
  }
}

// The browser turns only as the application allows: portrait alone until the user allows
// landscape, then the landscapes too.
TEST_F(WebBrowserTest, RotatesAsTheApplicationAllows) {
  struct Case {
    bool supportsLandscape;
    InterfaceOrientation orientation;
    bool allowed;
  };
  // Upside-down portrait stays refused even when landscape is allowed.
  const std::vector<Case> cases = {
      {false, InterfaceOrientationPortrait, true},      {false, InterfaceOrientationLandscapeLeft, false},
      {true, InterfaceOrientationPortrait, true},       {true, InterfaceOrientationLandscapeLeft, true},
      {true, InterfaceOrientationLandscapeRight, true}, {true, InterfaceOrientationPortraitUpsideDown, false},
  };
  for (const Case& c : cases) {
    UserDefaults::standard().setBool(kSupportsLandscapeKey, c.supportsLandscape);
    // The mask is recomputed after each change of the setting, before the browser is asked.
    updateOrientationMaskFromSettings();
    EXPECT_EQ(browser_->shouldAutorotateToInterfaceOrientation(c.orientation), c.allowed)
        << "landscape allowed " << c.supportsLandscape << ", orientation " << c.orientation;
  }
}

}  // namespace
