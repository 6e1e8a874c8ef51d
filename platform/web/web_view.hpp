#pragma once
// A view showing a web page. The page is drawn by the web engine (web_engine.hpp) and its frames
// become the view's layer contents, put on screen and acknowledged on the display link (so an
// animated page draws no faster than the screen refreshes). A tap clicks, a drag scrolls the page
// and typed text goes to the page while the view is first responder. Main thread only.
//
// Navigations the page starts towards a scheme the engine cannot load (tel:, another
// application's, our own) are asked of the delegate and, when it agrees, handed to the
// platform's URL opening (URLSchemeRegistry); they are never loaded in the page.
#include <memory>
#include <string>

#include "platform/ui/key_input.hpp"
#include "platform/ui/view.hpp"
#include "platform/web/web_engine.hpp"

namespace platform {

class DisplayLink;
class WebView;

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoadWithRequest(WebView& webView, const std::string& url, WebNavigationType type) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView& webView) {}
  virtual void webViewDidFinishLoad(WebView& webView) {}
  virtual void webViewDidFailLoadWithError(WebView& webView, const Error& error) {}
  // A prompt() of the page, answered at once while the page waits (see WebEngineClient):
  // the answer becomes prompt()'s result, nothing makes it null. Must not run the main loop.
  virtual std::optional<std::string> webViewRunPrompt(WebView& webView, const std::string& message,
                                                      const std::string& defaultText) {
    return std::nullopt;
  }
};

class WebView : public View, public KeyInput, private WebEngineClient {
 public:
  explicit WebView(const Rect& frame);
  ~WebView() override;

  std::weak_ptr<WebViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Loads an address: http(s), file:// or a plain absolute path.
  void loadRequest(const std::string& url);
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void goBack();
  void goForward();
  void reload();
  void stopLoading();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const;
  // The page's address ("" before the first load).
  std::string currentURL() const;

  // Runs the script and waits for it (running the main loop) at most `timeoutSeconds`; the
  // result as a string, "" when the script failed or did not answer in time.
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script, double timeoutSeconds = 5);
  void evaluateJavaScript(const std::string& script, std::function<void(Result<std::string>)> done);

  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool scales);

  // Scrolls the page as a drag of `delta` points would (a positive y shows what is below).
  void scrollBy(Point delta);

  // The frame last put on screen; null before the first.
  const std::shared_ptr<const Image>& displayedFrame() const { return displayed_; }
  // The engine, for what the view does not cover.
  WebEngine& engine() { return *engine_; }

  // View.
  void boundsSizeChanged(Size oldSize) override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  bool canBecomeFirstResponder() const override { return true; }

  // KeyInput.
  bool hasText() const override { return true; }
  void insertText(std::string_view text) override;
  void deleteBackward() override;

 private:
  bool engineShouldStartLoad(const std::string& url, WebNavigationType type) override;
  void engineDidStartLoad() override;
  void engineDidFinishLoad() override;
  void engineDidFailLoad(const Error& error) override;
  void engineDidProduceFrame(std::shared_ptr<const Image> frame) override;
  std::optional<std::string> engineRunPrompt(const std::string& message, const std::string& defaultText) override;

  void displayFrame();

  std::unique_ptr<WebEngine> engine_;
  std::weak_ptr<WebViewDelegate> delegate_;
  std::shared_ptr<DisplayLink> displayLink_;
  std::shared_ptr<const Image> pending_;
  std::shared_ptr<const Image> displayed_;
  bool scalesPageToFit_ = false;
  // A touch taps until it moves further than a few points; then it scrolls.
  Point touchStart_;
  Point touchLast_;
  bool dragging_ = false;
};

}  // namespace platform
