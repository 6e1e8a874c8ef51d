#include "platform/web/unavailable_web_engine.hpp"

#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_error.hpp"

namespace platform {
namespace {

class UnavailableWebEngine final : public WebEngine {
 public:
  UnavailableWebEngine(WebEngineClient& client, std::string reason) : client_(client), reason_(std::move(reason)) {}

  void loadURL(const std::string& url) override { fail(url); }
  void loadHTMLString(const std::string&, const std::string& baseURL) override {
    fail(baseURL.empty() ? "about:blank" : baseURL);
  }
  void goBack() override {}
  void goForward() override {}
  void reload() override {
    if (!lastURL_.empty()) fail(lastURL_);
  }
  void stopLoading() override { ++generation_; loading_ = false; }
  bool canGoBack() const override { return false; }
  bool canGoForward() const override { return false; }
  bool isLoading() const override { return loading_; }
  std::string currentURL() const override { return ""; }

  void evaluateJavaScript(const std::string&, std::function<void(Result<std::string>)> done) override {
    later([this, done = std::move(done)] { done(urlError(URLErrorResourceUnavailable, reason_, lastURL_)); });
  }

  void setViewportSize(Size, double) override {}
  void setScalesPageToFit(bool) override {}
  void frameDisplayed() override {}
  void sendPointer(const WebPointerEvent&) override {}
  void sendScroll(Point, Point) override {}
  void sendKey(uint32_t) override {}

 private:
  // Asked, started and failed, each on a pass of its own; a newer load or a stop drops the rest.
  void fail(const std::string& url) {
    lastURL_ = url;
    const uint64_t load = ++generation_;
    later([this, url, load] {
      if (load != generation_ || !client_.engineShouldStartLoad(url, WebNavigationType::Other)) return;
      loading_ = true;
      client_.engineDidStartLoad();
      later([this, url, load] {
        if (load != generation_) return;
        loading_ = false;
        client_.engineDidFailLoad(urlError(URLErrorResourceUnavailable, reason_, url));
      });
    });
  }

  void later(std::function<void()> fn) {
    RunLoop::main().perform([alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
      if (!alive.expired()) fn();
    });
  }

  WebEngineClient& client_;
  const std::string reason_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string lastURL_;
  uint64_t generation_ = 0;
  bool loading_ = false;
};

}  // namespace

std::unique_ptr<WebEngine> makeUnavailableWebEngine(WebEngineClient& client, std::string reason) {
  return std::make_unique<UnavailableWebEngine>(client, std::move(reason));
}

}  // namespace platform
