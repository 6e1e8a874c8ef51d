/*
 * Shows one web page under a title bar and turns certain addresses the page asks to load into
 * requests to the app. viewDidLoad connects the bar and the web view's delegate, then loads the
 * stored address; from there shouldLoadURL either lets an address load under the indicator or
 * refuses it and acts on its query. A share request stores the texts and link, starts the
 * picture's download and opens the picker, which reads them back through TopicShareAnswers. The
 * picture is shared with the download's thread, so imageMutex_ guards it.
 */
#include "streetview/screens/topic_view_controller.hpp"

#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"
#include "streetview/screens/share_channels.hpp"
#include "streetview/screens/street_view_screen_host.hpp"

using namespace platform;

namespace {

constexpr const char* kLogTag = "TopicViewController";
constexpr double kPictureTimeoutSeconds = 30;

// A missing key and a value whose escapes cannot be decoded both give an empty string, so callers
// need no failure path. "A%20B" gives "A B".
std::string unescaped(const std::map<std::string, std::string>& parameters, const char* key) {
  const auto found = parameters.find(key);
  if (found == parameters.end()) return {};
  return replacingPercentEscapes(found->second).value_or(std::string());
}

// What the page's share request asked for, answered to the share picker.
class TopicShareAnswers final : public StreetViewShareAnswers {
 public:
  // Holds the page weakly, so an open picker does not keep it alive; once the page is gone, the
  // texts come back empty and the picture null.
  explicit TopicShareAnswers(std::weak_ptr<TopicViewController> page) : page_(std::move(page)) {}
  std::string shareViewControllerTitleForChannel(std::string_view channel) const override {
    auto page = page_.lock();
    return page ? page->shareTitleForChannel(channel) : std::string();
  }
  std::string shareViewControllerTextForChannel(std::string_view channel) const override {
    auto page = page_.lock();
    return page ? page->shareTextForChannel(channel) : std::string();
  }
  std::string shareViewControllerUrlForChannel(std::string_view channel) const override {
    auto page = page_.lock();
    return page ? page->shareURLForChannel(channel) : std::string();
  }
  std::shared_ptr<const Image> shareViewControllerImageForChannel(std::string_view channel) const override {
    auto page = page_.lock();
    return page ? page->shareImageForChannel(channel) : nullptr;
  }

 private:
  std::weak_ptr<TopicViewController> page_;
};

}  // namespace

TopicViewController::~TopicViewController() {
  // The web view is held by a shared pointer and may outlive this controller, so it must stop
  // reporting here.
  if (webView_) webView_->setDelegate({});
}

std::map<std::string, std::string> TopicViewController::parseURLParameters(const std::string& url) {
  std::map<std::string, std::string> parameters;
  const size_t question = url.find('?');
  if (question == std::string::npos) return parameters;
  std::string query = url.substr(question + 1);
  // The fragment is cut off first, or it would join the last value: "?id=1#top" gives id "1", not
  // "1#top".
  if (const size_t hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  size_t start = 0;
  // The bound is inclusive because start equals the size after a trailing "&"; substr then gives
  // an empty piece, which is skipped. For "a=1&b=2" the pieces start at 0 and 4, and start = 8
  // ends the loop.
  while (start <= query.size()) {
    // For the last piece find gives npos, which min turns into the query's end. Without that, end
    // + 1 would wrap to 0 and the loop would start over.
    const size_t end = std::min(query.find('&', start), query.size());
    const std::string piece = query.substr(start, end - start);
    if (const size_t equals = piece.find('='); equals != std::string::npos) {
      parameters[piece.substr(0, equals)] = piece.substr(equals + 1);
    }
    start = end + 1;
  }
  return parameters;
}

void TopicViewController::loadView() {
  auto root = std::make_shared<View>(Rect(Point(), Screen::mainScreen().bounds().size));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double top = statusBarOffset() + GVNavigationBar::kHeight;
  webView_ = std::make_shared<WebView>(Rect(0, top, root->bounds().width(), root->bounds().height() - top));
  webView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(webView_);
  setView(root);
}

void TopicViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  // The handler captures the page weakly, because the page owns the bar and a strong capture
  // stored there would keep the page alive.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  navigationBar_->setBackBarButtonItem("返回", this, [weakSelf](Control&, const Event*) {
    if (auto self = std::static_pointer_cast<TopicViewController>(weakSelf.lock())) self->handleBackButton();
  });
  // The title and address are read here; their setters just store a value, so call them before the
  // view loads.
  barTitle_ = topicTitle_;
  navigationBar_->setTitle(topicTitle_);
  setTitle(topicTitle_);
  // Must come before loadRequest, so that the first address is also put to shouldLoadURL.
  webView_->setDelegate(std::weak_ptr<WebViewDelegate>(std::static_pointer_cast<TopicViewController>(shared_from_this())));
  indicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  indicator_->setHidden(true);
  indicator_->setCenter(Point{view()->bounds().width() / 2, view()->bounds().height() / 2});
  indicator_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                  ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  view()->addSubview(indicator_);
  view()->bringSubviewToFront(navigationBar_.get());
  webView_->loadRequest(weburl_);
}

bool TopicViewController::webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebNavigationType) {
  return shouldLoadURL(url);
}

bool TopicViewController::shouldLoadURL(const std::string& url) {
  const auto parameters = parseURLParameters(url);
  const auto id = parameters.find("id");
  // The id is compared as it stands in the query, still escaped; the other values are unescaped
  // where they are used.
  if (id != parameters.end() && id->second == kShareRequest) {
    handleShareRequest(parameters);
    return false;
  }
  // Like the share request, this returns before the indicator starts, since the refused address
  // brings no page load to stop it. A missing "title" empties the bar's text.
  if (id != parameters.end() && id->second == kTitleChange) {
    barTitle_ = unescaped(parameters, "title");
    if (navigationBar_) navigationBar_->setTitle(barTitle_);
    return false;
  }
  // The indicator is null until viewDidLoad has made it, and this decision can be asked for
  // without a view.
  if (indicator_) {
    indicator_->setHidden(false);
    indicator_->startAnimating();
  }
  return true;
}

void TopicViewController::webViewDidFinishLoad(WebView&) {
  if (!indicator_) return;
  indicator_->stopAnimating();
  indicator_->setHidden(true);
}

void TopicViewController::webViewDidFailLoadWithError(WebView&, const Error& error) {
  logf(LogLevel::Info, kLogTag, "the topic page did not load: %s", error.description.c_str());
  if (!indicator_) return;
  indicator_->stopAnimating();
  indicator_->setHidden(true);
}

void TopicViewController::handleShareRequest(const std::map<std::string, std::string>& parameters) {
  ++shareRequests_;
  shareHJdesc_ = unescaped(parameters, "HJdesc");
  shareContent_ = unescaped(parameters, "desc");
  shareTitle_ = unescaped(parameters, "title");
  shareURL_ = unescaped(parameters, "url");
  // Drops the picture of an earlier request at once, so it is not offered with the new texts. The
  // picker opens without waiting for the download, so it gets null until a picture has arrived.
  setShareImage(nullptr);
  const std::string picture = unescaped(parameters, "img");
  if (!picture.empty()) {
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // The request blocks its thread until the reply or the time-out, so it stays off the main
    // thread. The weak reference lets the page go meanwhile; the picture is then discarded.
    globalQueue(QueuePriority::Background).async([weakSelf, picture] {
      URLRequest request(picture);
      request.setTimeoutInterval(kPictureTimeoutSeconds);
      const auto reply = URLConnection::sendSynchronousRequest(request);
      std::shared_ptr<const Image> image = reply.ok() ? Image::fromData(reply->data) : nullptr;
      if (auto self = std::static_pointer_cast<TopicViewController>(weakSelf.lock())) self->setShareImage(std::move(image));
    });
  }
  const auto& picker = StreetViewScreenHost::shared().sharePicker;
  if (!picker) {
    logf(LogLevel::Info, kLogTag, "the share picker is not in this build; the page asked to share %s", shareURL_.c_str());
    return;
  }
  picker(*this, std::make_shared<TopicShareAnswers>(std::static_pointer_cast<TopicViewController>(shared_from_this())));
}

void TopicViewController::setShareImage(std::shared_ptr<const Image> image) {
  std::lock_guard lock(imageMutex_);
  shareImage_ = std::move(image);
}

std::shared_ptr<const Image> TopicViewController::shareImageForChannel(std::string_view) const {
  // The pointer is copied under the lock, so the caller's picture stays alive even if
  // setShareImage replaces it afterwards.
  std::lock_guard lock(imageMutex_);
  return shareImage_;
}

std::string TopicViewController::shareTitleForChannel(std::string_view channel) const {
  if (channel == GVShareChannelPelorySession || channel == GVShareChannelMobileKX) return shareTitle_;
  // This channel gets both texts in its title: "A" and "B" become "A", a space, a line break and
  // "B". A channel not named here has an empty title.
  if (channel == GVShareChannelPeloryTimeline) return shareTitle_ + " \n" + shareHJdesc_;
  return {};
}

std::string TopicViewController::shareTextForChannel(std::string_view channel) const {
  if (channel == GVShareChannelPelorySession || channel == GVShareChannelMobileKX) return shareHJdesc_;
  // Channels not named above, the timeline included, get the page's "desc" text.
  return shareContent_;
}

void TopicViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
