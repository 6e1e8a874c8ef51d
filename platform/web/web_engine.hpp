#pragma once
// The engine behind a WebView, behind an interface of our own so that it can be swapped: the
// view asks it to load and navigate, feeds it its size and input, and hears back through a
// WebEngineClient. Main thread only: an engine and its client live on the main run loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"
#include "platform/graphics/geometry.hpp"
#include "platform/graphics/image.hpp"

namespace platform {

// Why a navigation starts, numbered as the phone's web views number it.
enum class WebNavigationType {
  LinkClicked = 0,
  FormSubmitted = 1,
  BackForward = 2,
  Reload = 3,
  FormResubmitted = 4,
  Other = 5,
};

// What an engine reports. Every call comes from a run-loop pass of its own, never from inside
// the engine's event dispatch, so the client may call the engine back (and even run the loop).
class WebEngineClient {
 public:
  virtual ~WebEngineClient() = default;
  // Asked before a page navigation to `url`; false cancels it. Addresses the engine cannot load
  // (another application's or our own schemes) are asked too, and never loaded.
  virtual bool engineShouldStartLoad(const std::string& url, WebNavigationType type) = 0;
  virtual void engineDidStartLoad() = 0;
  virtual void engineDidFinishLoad() = 0;
  // `error` is in the URL-loading domain (platform/net/url_error.hpp): -999 for a stopped load.
  virtual void engineDidFailLoad(const Error& error) = 0;
  // A new picture of the page; the engine sends no other until frameDisplayed().
  virtual void engineDidProduceFrame(std::shared_ptr<const Image> frame) = 0;
  // The page called prompt(message, defaultText) and waits for the answer: this one call comes
  // synchronously, from inside the engine's dispatch, so it must not run the loop or call the
  // engine back. Its answer is what prompt() returns; nothing makes prompt() return null. No
  // dialog is ever shown.
  virtual std::optional<std::string> engineRunPrompt(const std::string& message, const std::string& defaultText) {
    return std::nullopt;
  }
};

struct WebPointerEvent {
  enum class Kind { Motion, Press, Release };
  Kind kind = Kind::Motion;
  Point location;  // in points, in the view
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;

  virtual void loadURL(const std::string& url) = 0;
  virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual void reload() = 0;
  virtual void stopLoading() = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  virtual bool isLoading() const = 0;
  virtual std::string currentURL() const = 0;

  // Runs `script` in the page; `done` gets the result as a string, or the script's error.
  virtual void evaluateJavaScript(const std::string& script, std::function<void(Result<std::string>)> done) = 0;

  // The view's size in points and its pixels per point.
  virtual void setViewportSize(Size size, double scale) = 0;
  // Zooms out pages wider than the view, after each load.
  virtual void setScalesPageToFit(bool scales) = 0;
  // The last frame is on screen: the engine may draw the next one.
  virtual void frameDisplayed() = 0;

  virtual void sendPointer(const WebPointerEvent& event) = 0;
  // Scrolls the content under `location` by `delta` points (positive: towards the end).
  virtual void sendScroll(Point location, Point delta) = 0;
  // One Unicode character typed; control keys use the values below.
  virtual void sendKey(uint32_t codePoint) = 0;
  static constexpr uint32_t kKeyBackspace = 0x08;
  static constexpr uint32_t kKeyReturn = 0x0d;
};

using WebEngineFactory = std::function<std::unique_ptr<WebEngine>(WebEngineClient& client)>;
// The engine new web views get; by default the WebKit one. Main thread only.
void setWebEngineFactory(WebEngineFactory factory);
std::unique_ptr<WebEngine> makeWebEngine(WebEngineClient& client);

}  // namespace platform
