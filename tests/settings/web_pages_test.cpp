// The pages over the web view: the terms from the application's resource page, the featured
// apps served by the real vurnmap-service with the bridge answering which of them the system can
// open, a link the user taps going outside, and a page that fails to load telling why.
#include <gtest/gtest.h>

#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "settings/legal_view_controller.hpp"
#include "settings/recommendation_view_controller.hpp"
#include "tests/settings/settings_test_support.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

namespace {

// Checks the terms page and the featured apps page, first the bridge's text functions alone, then
// the pages loaded in a web view. Loading and script results arrive later through the run loop, so
// the page tests poll with waitFor instead of reading at once. The featured apps page finds its
// server through the RouteServiceServer setting, which has to be overridden before the page is
// pushed. That override and the registered URL scheme are shared by the process, and the fixture's
// teardown removes them.
TEST(RecommendationBridge, AnswersOneMarkPerLinkBeforeTheLastSeparator) {
  // Compares whole strings, so a link still carrying its spaces or line break would be answered 0.
  const auto canOpen = [](const std::string& link) { return link == "vurnmap://" || link == "vurnpoi://"; };
  struct Case {
    const char* links;
    const char* answer;
  };
  const Case cases[] = {
      {"vurnmap://;;other://;;", "1;;0;;"},
      {" vurnmap://\n;;\tvurnpoi:// ;;", "1;;1;;"},  // trimmed before asking
      {"vurnmap://", ""},                               // no separator: no piece
      {"vurnmap://;;tail", "1;;"},                      // the text after the last separator is dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RecommendationViewController::installedAnswer(c.links, canOpen), c.answer) << c.links;
  EXPECT_EQ(RecommendationViewController::answerScript("1;;0;;"), "myFunction_1('1;;0;;');");
  // Only 0, 1 and the semicolon get through. Here the quote, brackets, letters and slashes drop
  // out, leaving 1;; then ; then 1 then ; which joins to 1;;;1; and can't close the script's
  // string.
  EXPECT_EQ(RecommendationViewController::answerScript("1;;');alert(1);//"), "myFunction_1('1;;;1;');")
      << "only the answer's own characters reach the script";
}

class WebPagesTest : public SettingsTest {
 protected:
  // Runs for every test of the fixture, even after a failed assertion. The scheme has to go
  // because a handler may refer to a local of the test that registered it.
  void TearDown() override {
    Settings::shared().setOverrideForTesting("RouteServiceServer", Value());
    URLSchemeRegistry::shared().unregisterScheme("vurnmap");
    SettingsTest::TearDown();
  }
};

TEST_F(WebPagesTest, TheTermsShowTheResourcePage) {
  auto page = std::make_shared<LegalViewController>();
  push(page);
  ASSERT_TRUE(waitFor([&] { return !page->webView()->isLoading(); }));
  std::string title;
  // Set on failure too, so the wait ends with the callback; a failed script then shows as an empty
  // title.
  bool evaluated = false;
  page->webView()->evaluateJavaScript("document.title", [&](Result<std::string> result) {
    evaluated = true;
    if (result.ok()) title = *result;
  });
  ASSERT_TRUE(waitFor([&] { return evaluated; }));
  EXPECT_EQ(title, "服务条款");
  EXPECT_EQ(page->failureAlert(), nullptr);
  EXPECT_EQ(page->navigationBar()->title(), "服务条款");
}

TEST_F(WebPagesTest, FeaturedAppsLoadFromTheServiceAndHearWhichAreInstalled) {
  testsupport::ServiceProcess service;
  Settings::shared().setOverrideForTesting("RouteServiceServer", Value(service.address()));
  // With this scheme registered the system can open the sample's first link, which gives the
  // leading 1; the other three have no handler and give 0.
  URLSchemeRegistry::shared().registerScheme("vurnmap", [](const std::string&) { return true; });
  auto page = std::make_shared<RecommendationViewController>();
  push(page);
  ASSERT_TRUE(waitFor([&] { return !page->lastAnswer().empty(); }));
  EXPECT_EQ(page->lastAnswer(), "1;;0;;0;;0;;") << "the sample's first application is this one";
  std::string answered;
  // The answer recorded by the controller doesn't show that the page received it, so the attribute
  // is read back from the document. Each round waits up to 5 seconds for its script, and rounds
  // repeat until the text matches.
  ASSERT_TRUE(waitFor([&] {
    bool done = false;
    page->webView()->evaluateJavaScript("document.body.getAttribute('data-answered')", [&](Result<std::string> r) {
      if (r.ok()) answered = *r;
      done = true;
    });
    return waitFor([&] { return done; }, 5) && answered == "1;;0;;0;;0;;";
  })) << answered;
  EXPECT_FALSE(page->activityIndicator()->isAnimating());
  EXPECT_EQ(page->failureAlert(), nullptr);

  // A link the user taps leaves the page where it is and opens outside.
  std::string opened;
  // Takes over the scheme with a handler that records the address, to show that the tapped link
  // really went outside.
  URLSchemeRegistry::shared().registerScheme("vurnmap", [&](const std::string& url) {
    opened = url;
    return true;
  });
  EXPECT_FALSE(page->webViewShouldStartLoadWithRequest(*page->webView(), "vurnmap://", WebNavigationType::LinkClicked));
  EXPECT_EQ(opened, "vurnmap://");
  EXPECT_TRUE(page->webViewShouldStartLoadWithRequest(*page->webView(), "http://127.0.0.1/x", WebNavigationType::Other));
}

TEST_F(WebPagesTest, AFeaturedAppsPageThatFailsToLoadSaysWhy) {
  std::string goneAddress;
  {
    // The service lives only inside this block; its address is kept to give the page a server that
    // no longer answers.
    testsupport::ServiceProcess gone;
    goneAddress = gone.address();
  }
  Settings::shared().setOverrideForTesting("RouteServiceServer", Value(goneAddress));
  // The load fails the same way in both rounds; only the reachability flag differs, and it picks
  // the message.
  for (bool unreachable : {false, true}) {
    OfflineMapDataManager::defaultManager()->setIsNotReachable(unreachable);
    auto page = std::make_shared<RecommendationViewController>();
    push(page);
    ASSERT_TRUE(waitFor([&] { return page->failureAlert() != nullptr; }));
    EXPECT_EQ(page->failureAlert()->message(), unreachable ? "您的网络不可用，请检查网络设置!" : "网络故障，请稍后重试！");
    EXPECT_EQ(page->failureAlert()->buttonTitleAtIndex(0), "我知道了");
    EXPECT_FALSE(page->activityIndicator()->isAnimating());
    page->failureAlert()->dismissWithClickedButtonIndex(0, false);
    navigation_->popViewControllerAnimated(false);
    settle();
  }
  // The manager is shared, so the flag is put back for the tests that follow.
  OfflineMapDataManager::defaultManager()->setIsNotReachable(false);
}

}  // namespace
