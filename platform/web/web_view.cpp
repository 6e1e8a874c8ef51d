/*
 * Connects a web engine to the view system in both directions. Touches, keys, size changes and
 * load calls go down to the engine; its load events and prompts come back through the private
 * client methods and on to the weakly held delegate. Frames take a slower path: the engine leaves
 * one in `pending_`, and the next display link tick moves it to `displayed_` and the layer, then
 * acknowledges it.
 */
#include "platform/web/web_view.hpp"

#include <cmath>

#include "platform/foundation/display_link.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/touch.hpp"

namespace platform {
namespace {

// How far a touch moves before it scrolls instead of tapping, in points.
constexpr double kDragSlop = 6;

// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<uint32_t> codePoints(std::string_view text) {
  // The lead byte gives the length, and its low bits start the value. For C3 A9, C3 >> 5 is 6, so
  // the length is 2; C3 & 1F is 3, and (3 << 6) | 29 gives U+00E9.
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A stray continuation byte, or a sequence cut off by the end of the text, costs one byte and
    // yields one U+FFFD. The length check also keeps the loop below inside the text.
    if (length == 0 || i + length > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    out.push_back(valid ? cp : 0xFFFD);
    // After a bad sequence only the lead byte is skipped, so a good character behind it survives:
    // C3 41 gives U+FFFD and then "A".
    i += valid ? length : 1;
  }
  return out;
}

}  // namespace

WebView::WebView(const Rect& frame) : View(frame) {
  assertMainThread("WebView");
  engine_ = makeWebEngine(*this);
  engine_->setViewportSize(frame.size, Screen::mainScreen().scale());
  layer().setContentsScale(Screen::mainScreen().scale());
  // The view owns the link and invalidates it before going, so the callback may use `this`.
  displayLink_ = DisplayLink::create([this](DisplayLink&) { displayFrame(); });
  displayLink_->addToRunLoop(RunLoop::main());
}

WebView::~WebView() {
  // The link stops first, because displayFrame uses the engine. The engine then goes while the
  // view's members still exist, as it holds the view as its client.
  displayLink_->invalidate();
  engine_.reset();
}

// Runs on each tick of the link and does nothing unless a new frame has come. The acknowledgement
// is last, when `pending_` is already empty, so a frame delivered during that call is kept for the
// next tick.
void WebView::displayFrame() {
  if (!pending_) return;
  displayed_ = std::move(pending_);
  pending_.reset();
  layer().setContents(displayed_);
  layer().setNeedsDisplay();
  engine_->frameDisplayed();
}

void WebView::loadRequest(const std::string& url) {
  assertMainThread("WebView::loadRequest");
  engine_->loadURL(!url.empty() && url.front() == '/' ? "file://" + url : url);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  assertMainThread("WebView::loadHTMLString");
  engine_->loadHTMLString(html, baseURL);
}

void WebView::goBack() { engine_->goBack(); }
void WebView::goForward() { engine_->goForward(); }
void WebView::reload() { engine_->reload(); }
void WebView::stopLoading() { engine_->stopLoading(); }
bool WebView::canGoBack() const { return engine_->canGoBack(); }
bool WebView::canGoForward() const { return engine_->canGoForward(); }
bool WebView::isLoading() const { return engine_->isLoading(); }
std::string WebView::currentURL() const { return engine_->currentURL(); }

void WebView::evaluateJavaScript(const std::string& script, std::function<void(Result<std::string>)> done) {
  engine_->evaluateJavaScript(script, std::move(done));
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script, double timeoutSeconds) {
  struct Answer {
    bool done = false;
    std::string value;
  };
  // Shared with the callback, since the script may answer after the time-out, when this call has
  // already returned.
  auto answer = std::make_shared<Answer>();
  engine_->evaluateJavaScript(script, [answer](Result<std::string> result) {
    answer->done = true;
    if (result.ok()) answer->value = std::move(result.value());
  });
  RunLoop::main().runUntil([&] { return answer->done; }, timeoutSeconds);
  return answer->value;
}

void WebView::setScalesPageToFit(bool scales) {
  scalesPageToFit_ = scales;
  engine_->setScalesPageToFit(scales);
}

void WebView::scrollBy(Point delta) {
  // The scroll is sent as if the pointer were at the middle of the view.
  engine_->sendScroll(Point{bounds().width() / 2, bounds().height() / 2}, delta);
}

void WebView::boundsSizeChanged(Size oldSize) {
  View::boundsSizeChanged(oldSize);
  engine_->setViewportSize(bounds().size, Screen::mainScreen().scale());
}

void WebView::touchesBegan(const TouchSet& touches, const Event*) {
  if (touches.empty()) return;
  touchStart_ = touchLast_ = touches.front()->locationInView(this);
  dragging_ = false;
  // Moves the page's pointer under the finger before any press or scroll follows.
  engine_->sendPointer({WebPointerEvent::Kind::Motion, touchStart_});
}

void WebView::touchesMoved(const TouchSet& touches, const Event*) {
  if (touches.empty()) return;
  const Point at = touches.front()->locationInView(this);
  // Once set, dragging lasts until the touch is over, even if the finger returns. From (10, 10), a
  // move to (14, 13) is 5 points and still a tap; (15, 14) is about 6.4 and starts a drag.
  if (!dragging_ && std::hypot(at.x - touchStart_.x, at.y - touchStart_.y) > kDragSlop) dragging_ = true;
  if (dragging_) {
    // The finger carries the content: moving up shows what is below.
    engine_->sendScroll(at, Point{touchLast_.x - at.x, touchLast_.y - at.y});
  }
  // Updated before the drag starts too, so the first scroll covers just the latest move and the
  // page does not jump by the slop.
  touchLast_ = at;
}

void WebView::touchesEnded(const TouchSet& touches, const Event*) {
  // The click is sent only now, when the touch is known not to be a drag, and at the point where
  // it began.
  if (touches.empty() || dragging_) return;
  engine_->sendPointer({WebPointerEvent::Kind::Press, touchStart_});
  engine_->sendPointer({WebPointerEvent::Kind::Release, touchStart_});
}

void WebView::touchesCancelled(const TouchSet&, const Event*) { dragging_ = false; }

void WebView::insertText(std::string_view text) {
  for (uint32_t cp : codePoints(text)) engine_->sendKey(cp == '\n' ? WebEngine::kKeyReturn : cp);
}

void WebView::deleteBackward() { engine_->sendKey(WebEngine::kKeyBackspace); }

bool WebView::engineShouldStartLoad(const std::string& url, WebNavigationType type) {
  auto delegate = delegate_.lock();
  // Without a living delegate every load is allowed.
  return !delegate || delegate->webViewShouldStartLoadWithRequest(*this, url, type);
}

void WebView::engineDidStartLoad() {
  if (auto delegate = delegate_.lock()) delegate->webViewDidStartLoad(*this);
}

void WebView::engineDidFinishLoad() {
  if (auto delegate = delegate_.lock()) delegate->webViewDidFinishLoad(*this);
}

void WebView::engineDidFailLoad(const Error& error) {
  if (auto delegate = delegate_.lock()) delegate->webViewDidFailLoadWithError(*this, error);
}

// A frame that arrives before the last one was shown replaces it; displayFrame takes whichever is
// newest.
void WebView::engineDidProduceFrame(std::shared_ptr<const Image> frame) { pending_ = std::move(frame); }

std::optional<std::string> WebView::engineRunPrompt(const std::string& message, const std::string& defaultText) {
  if (auto delegate = delegate_.lock()) return delegate->webViewRunPrompt(*this, message, defaultText);
  return std::nullopt;
}

}  // namespace platform
