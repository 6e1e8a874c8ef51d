// prompt() of a page is answered synchronously by the delegate: the page waits and gets the
// answer as prompt()'s result within the same script run, which a hidden script host relies on.
#include <gtest/gtest.h>

#include "tests/platform/web/web_test_support.hpp"

using namespace platform;

namespace {

class PromptDelegate : public webtest::RecordingDelegate {
 public:
  std::vector<std::pair<std::string, std::string>> prompts;
  std::optional<std::string> webViewRunPrompt(WebView&, const std::string& message,
                                              const std::string& defaultText) override {
    prompts.emplace_back(message, defaultText);
    if (message == "decline") return std::nullopt;
    return "answer to " + message;
  }
};

TEST(WebViewPromptTest, DelegateAnswersInsideTheScriptAndDeclinedPromptsAreNull) {
  auto delegate = std::make_shared<PromptDelegate>();
  auto webView = std::make_shared<WebView>(Rect(0, 0, 320, 480));
  webView->setDelegate(delegate);
  webView->loadHTMLString("<html><body></body></html>", "");
  ASSERT_TRUE(webtest::waitFor([&] { return delegate->finishes > 0; }));

  // Several prompts in one run, each answered before the next statement.
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(
                "var a = prompt('一', 'x'); var b = prompt('two'); a + '|' + b"),
            "answer to 一|answer to two");
  EXPECT_EQ(delegate->prompts, (std::vector<std::pair<std::string, std::string>>{{"一", "x"}, {"two", ""}}));
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("String(prompt('decline'))"), "null");
  // Alerts and confirmations of a page nobody sees close at once.
  EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("alert('x'); String(confirm('y'))"), "false");
}

}  // namespace
