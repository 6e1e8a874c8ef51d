/*
 * Lets the user place a picture under a fixed square and sends off what lies inside it.
 * viewDidLoad builds the views and applies a picture or nick that came earlier; resetImage sets
 * the zoom and offset, which onTimer reads back to find the cut. A tap runs selectBtnClick, then
 * onTimer from a timer, then the delegate, and the answer returns through
 * setViewControllerResponse. isSetUserPic_ marks an attempt under way, seq_ holds its request
 * number, and isCancelled_ decides whether the end of a notice closes the screen.
 */
#include "openplatform/uikit/set_head_image_view_controller.hpp"

#include <algorithm>
#include <cmath>

#include "openplatform/api/pz_data_report.hpp"
#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/uikit/dest_rect_view.hpp"
#include "openplatform/uikit/head_picture_geometry.hpp"
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/text.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

namespace {

constexpr double kToolbarHeight = 55;

double now() { return Clock::current()->wallTime(); }

// The SDK bundle's pictures ("kxicon", "error", "success"); a missing one shows nothing.
ImageRef bundleImage(std::string_view name) {
  const auto path = CorvathSdkBundle::pathForResource(name, "png");
  return path ? Image::fromFile(*path) : nullptr;
}

// The web host whose reachability decides whether a cut-out is worth making.
bool hostReachable() {
  std::string host = Settings::shared().string("OpenPlatformApiServer");
  if (const size_t scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  host = host.substr(0, host.find_first_of(":/"));
  // An empty setting asks about the loopback address instead, and a missing monitor counts as
  // unreachable.
  auto monitor = NetworkReachability::reachabilityWithHostName(host.empty() ? "127.0.0.1" : host);
  return monitor && monitor->isReachable();
}

// Stretches the picture to fill the given size, so keeping the proportion is up to the caller.
// Null when no context can be made.
ImageRef redrawn(const Image& picture, Size size) {
  auto context = BitmapContext::create(size, 1.0);
  if (!context) return nullptr;
  context->drawImage(picture, Rect(0, 0, size.width, size.height));
  return context->makeImage();
}

}  // namespace

SetHeadImageViewController::SetHeadImageViewController() = default;

SetHeadImageViewController::~SetHeadImageViewController() {
  // The timers' closures hold the screen only weakly, so a pending timer does not put off this
  // destructor.
  if (timer_) timer_->invalidate();
  if (notifyTimer_) notifyTimer_->invalidate();
  if (notify_) notify_->stop();
}

ImageRef SetHeadImageViewController::cutOut(const Image& picture, const Rect& rect) {
  // Whole pixels covering the rectangle, inside the picture.
  const int x0 = std::max(0, static_cast<int>(std::floor(rect.minX())));
  const int y0 = std::max(0, static_cast<int>(std::floor(rect.minY())));
  // Edges round outward: x from 10.4 to 20.2 gives x0 10 and x1 21, so 11 pixels. A rectangle
  // wholly outside the picture leaves no width or height and returns null below.
  const int x1 = std::min(picture.pixelWidth(), static_cast<int>(std::ceil(rect.maxX())));
  const int y1 = std::min(picture.pixelHeight(), static_cast<int>(std::ceil(rect.maxY())));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  const Data all = picture.rgbaPixels(false);
  const int width = x1 - x0, height = y1 - y0;
  Data part(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Four bytes a pixel, row after row: in a picture 100 wide, x0 10 and y0 2 start at byte (2 *
    // 100 + 10) * 4 = 840.
    const auto from = all.begin() + (static_cast<size_t>(y0 + y) * picture.pixelWidth() + x0) * 4;
    std::copy(from, from + width * 4, part.begin() + static_cast<size_t>(y) * width * 4);
  }
  ImageRef cut = Image::fromRgba(width, height, ByteView(part.data(), part.size()), false);
  if (cut && (width > headpicture::kLargestCut || height > headpicture::kLargestCut)) {
    cut = redrawn(*cut, {headpicture::kLargestCut, headpicture::kLargestCut});
  }
  return cut;
}

void SetHeadImageViewController::loadView() {
  auto root = std::make_shared<View>(Screen::mainScreen().bounds());
  root->setBackgroundColor(Color::black());
  setView(root);
}

void SetHeadImageViewController::viewDidLoad() {
  const double W = view()->bounds().width(), H = view()->bounds().height();
  seq_ = -1;
  Application& application = Application::sharedApplication();
  // Kept so that viewWillDisappear can put the status bar back as it was.
  lastControllerStatusBarHidden_ = application.isStatusBarHidden();
  application.setStatusBarHidden(true, false);

  scrollView_ = std::make_shared<ScrollView>(Rect(0, 0, W, H));
  scrollView_->setBackgroundColor(Color::black());
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  // The pointer shares the screen's ownership count but points at its delegate base, so the screen
  // must already be held by a shared_ptr when its view loads.
  scrollView_->setDelegate(std::shared_ptr<ScrollViewDelegate>(shared_from_this(), this));
  headImage_ = std::make_shared<ImageView>(Rect(0, 0, W, H));
  headImage_->setBackgroundColor(std::nullopt);
  scrollView_->addSubview(headImage_);
  view()->addSubview(scrollView_);

  band_ = headpicture::bandHeight({W, H});
  // Added after the scroll view, so the bands lie over the picture and dim what the square leaves
  // out. With W 320 and a band of 80, the lower one starts at 400.
  topView_ = std::make_shared<View>(Rect(0, 0, W, band_));
  bottomView_ = std::make_shared<View>(Rect(0, W + band_, W, band_));
  for (auto& band : {topView_, bottomView_}) {
    band->setBackgroundColor(Color::black().withAlpha(0.6));
    view()->addSubview(band);
  }
  destRectView_ = std::make_shared<DestRectView>(Rect(0, band_, W, W));
  view()->addSubview(destRectView_);

  // The frame is in the lower band's coordinates, since the toolbar becomes its subview: with a
  // band of 80 it starts at 25 and ends on the band's lower edge.
  toolbar_ = std::make_shared<Toolbar>(Rect(0, band_ - kToolbarHeight, W, kToolbarHeight));
  toolbar_->setBarStyle(BarStyle::BlackTranslucent);
  // The screen owns the buttons, so a strong reference in their actions would make a cycle. The
  // lock also keeps the screen alive while an action runs, even if the delegate lets go of it
  // meanwhile.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto on = [weak](void (SetHeadImageViewController::*action)()) {
    return [weak, action](BarButtonItem&) {
      if (auto self = std::static_pointer_cast<SetHeadImageViewController>(weak.lock())) ((*self).*action)();
    };
  };
  cancelBtn_ = std::make_shared<BarButtonItem>("取消", BarButtonItemStyle::Done, on(&SetHeadImageViewController::cancelBtnClick));
  cancelBtn_->setWidth(60);
  cancelBtn_->setTintColor(Color::black());
  selectBtn_ = std::make_shared<BarButtonItem>("选取", BarButtonItemStyle::Done, on(&SetHeadImageViewController::selectBtnClick));
  selectBtn_->setWidth(60);
  toolbar_->setItems({cancelBtn_, std::make_shared<BarButtonItem>(BarButtonSystemItemFlexibleSpace), selectBtn_});
  lable_ = std::make_shared<Label>(Rect((W - 90) / 2, (kToolbarHeight - 30) / 2, 90, 30));
  lable_->setText("移动和缩放");
  lable_->setFont(Font::systemFont(14));
  lable_->setTextColor(Color::whiteColor());
  lable_->setTextAlignment(TextAlignment::Center);
  lable_->setBackgroundColor(std::nullopt);
  toolbar_->addSubview(lable_);
  bottomView_->addSubview(toolbar_);

  nickLabel_ = std::make_shared<Label>(Rect(0, 25, W, band_ / 2));
  nickLabel_->setFont(Font::systemFont(18));
  nickLabel_->setTextColor(Color::whiteColor());
  nickLabel_->setTextAlignment(TextAlignment::Center);
  nickLabel_->setBackgroundColor(std::nullopt);
  nickLabel_->setCenter(Point{W / 2, band_ / 2});
  topView_->addSubview(nickLabel_);
  kxImage_ = std::make_shared<ImageView>(Rect(30, 20, 18, 20));
  kxImage_->setImage(bundleImage("kxicon"));
  kxImage_->setCenter(Point{kxImage_->center().x, band_ / 2});
  topView_->addSubview(kxImage_);

  isSetUserPic_ = false;
  activeObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      ApplicationDidBecomeActiveNotification, [this](const Notification&) { onClickApp(); });
  enterTime_ = now();
  // A picture may arrive after the view has loaded; the spinner then runs until resetImage stops
  // it.
  if (!image_) startSpinner();
  else resetImage();
  // Before the label exists setNick can only store the text, so it runs again here to lay it out.
  if (!nick_.empty()) setNick(nick_);
}

void SetHeadImageViewController::viewWillDisappear(bool) {
  Application::sharedApplication().setStatusBarHidden(lastControllerStatusBarHidden_, false);
}

// An indicator already in place is used again; stopSpinner drops it, so the next start builds a
// new one.
void SetHeadImageViewController::startSpinner() {
  if (!isViewLoaded()) return;
  if (!activityView_) {
    activityView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    activityView_->setCenter(Point{view()->center().x, 240});
    view()->addSubview(activityView_);
  }
  activityView_->startAnimating();
}

void SetHeadImageViewController::stopSpinner() {
  if (!activityView_) return;
  activityView_->stopAnimating();
  activityView_->removeFromSuperview();
  activityView_.reset();
}

// Null is ignored and the current picture stays. One of 4096 × 3072 is over the pixel limit and is
// kept at 2048 × 1536; one whose kept size equals its own is taken without a redraw. Before the
// view loads the picture is only stored.
void SetHeadImageViewController::setImage(ImageRef image) {
  if (!image) return;
  const Size pixels{static_cast<double>(image->pixelWidth()), static_cast<double>(image->pixelHeight())};
  const Size kept = headpicture::keptPictureSize(pixels);
  image_ = kept.width == pixels.width && kept.height == pixels.height ? image : redrawn(*image, kept);
  if (isViewLoaded()) resetImage();
}

void SetHeadImageViewController::resetImage() {
  if (!image_ || !scrollView_) return;
  const Size picture{static_cast<double>(image_->pixelWidth()), static_cast<double>(image_->pixelHeight())};
  const Size display = headpicture::displaySize(picture);
  scrollView_->setZoomScale(1);
  headImage_->setImage(image_);
  // The frame is in picture pixels, so the zoom scale means points per picture pixel: a 640 × 960
  // picture shows at 320 × 480 with zoom 0.5, and the 320-point square then spans 640 of its
  // pixels.
  headImage_->setFrame(Rect(0, 0, picture.width, picture.height));
  scrollView_->setContentSize(display);
  // The insets let the picture's top and bottom edges travel in as far as the square's, past the
  // bands; the extra 1 adds a point of travel at the bottom and right.
  scrollView_->setContentInset(EdgeInsets{band_, 0, band_ + 1, 1});
  const double minimum = headpicture::minimumZoom(picture);
  // The range is set before the zoom, because a scroll view holds its zoom within that range. The
  // offset comes last, as a change of zoom can move it.
  scrollView_->setMinimumZoomScale(minimum);
  scrollView_->setMaximumZoomScale(headpicture::maximumZoom(minimum));
  scrollView_->setZoomScale(minimum);
  scrollView_->setContentOffset(headpicture::centredOffset(display, band_));
  stopSpinner();
}

// Null clears the nick and its label. Other text is shortened before it is stored, so nick()
// returns the shortened form.
void SetHeadImageViewController::setNick(const std::optional<std::string>& nick) {
  if (!nick) {
    nick_.clear();
    if (nickLabel_) nickLabel_->setText("");
    return;
  }
  nick_ = headpicture::truncateWithDotAtLimit(*nick);
  if (!nickLabel_) return;
  nickLabel_->setText(nick_);
  // Icon and text are centred as a pair: with W 320, text 100 wide and the icon 18, the icon
  // starts at (320 - 100 - 18) / 2 = 101 and the label at 101 + 18 + 3.5 = 122.5.
  const Size text = sizeOfText(nick_, *nickLabel_->font());
  const double W = view()->bounds().width();
  const double iconWidth = kxImage_->frame().width();
  kxImage_->setFrame(Rect((W - text.width - iconWidth) / 2, 25, iconWidth, kxImage_->frame().height()));
  nickLabel_->setFrame(Rect(kxImage_->frame().minX() + iconWidth + 3.5, 25, text.width, text.height));
}

// Takes only a non-empty string under "nick"; anything else returns false and leaves the shown
// nick alone.
bool SetHeadImageViewController::setViewControllerData(const Value& data) {
  const Value nick = data["nick"];
  if (!nick.isString() || nick.asString().empty()) return false;
  setNick(nick.asString());
  return true;
}

void SetHeadImageViewController::report(const char* action) {
  PZDataReport::reportData(0, Value(action), appId_, std::nullopt);
}

void SetHeadImageViewController::reportWithTime(const char* action, double seconds) {
  PZDataReport::reportDataWithTime(0, Value(action), appId_, seconds, std::nullopt);
}

void SetHeadImageViewController::selectBtnClick() {
  assertMainThread("SetHeadImageViewController::selectBtnClick");
  if (!selectBtn_) return;
  // Disabled against a second tap during the attempt; the cut itself waits for the timer, so this
  // call returns first.
  selectBtn_->setEnabled(false);
  clickTime_ = now();
  // The title doubles as state: "重试" means an earlier attempt failed. A retry is reported without
  // a time, other attempts with the seconds since the view loaded.
  if (selectBtn_->title() == "重试") report("10657");
  else reportWithTime("10655", clickTime_ - enterTime_);
  std::weak_ptr<ViewController> weak = weak_from_this();
  timer_ = Timer::scheduledTimer(0.01, false, [weak](Timer&) {
    if (auto self = std::static_pointer_cast<SetHeadImageViewController>(weak.lock())) self->onTimer();
  });
}

void SetHeadImageViewController::retryButton() {
  selectBtn_->setEnabled(true);
  selectBtn_->setTitle("重试");
}

void SetHeadImageViewController::onTimer() {
  timer_.reset();
  // Tells onClickApp to repeat the attempt if the application becomes active while it is still
  // open.
  isSetUserPic_ = true;
  if (!hostReachable()) {
    retryButton();
    // Left false, this keeps the screen open when the notice ends.
    isCancelled_ = false;
    isSetUserPic_ = false;
    if (notify_) {
      notify_->stop();
      notify_->removeFromSuperview();
      notify_.reset();
    }
    showNotify(bundleImage("error"), kNetworkNotice);
    return;
  }
  if (!image_ || !scrollView_) return;
  const Rect cut = headpicture::cutRect(scrollView_->zoomScale(), scrollView_->contentOffset(), band_);
  ImageRef picture = cutOut(*image_, cut);
  if (!delegate_) return;
  const std::string fileName = fileName_.empty() ? std::string("kxPic") : fileName_;
  // A cut that fails counts as -1, like a refusal, and leads to the second try. A delegate that
  // gives no answer ends the attempt without one.
  std::optional<int> answer = picture ? delegate_->didFinishedSetUserLocalPic(*this, picture, fileName) : std::optional<int>(-1);
  if (!answer) return;
  seq_ = *answer;
  if (seq_ == -1) {
    const Size pixels{static_cast<double>(image_->pixelWidth()), static_cast<double>(image_->pixelHeight())};
    ImageRef second = cutOut(*image_, headpicture::fallbackCutRect(pixels));
    // The delegate is tested again because it may have been cleared during the first call.
    if (delegate_ && second) seq_ = delegate_->didFinishedSetUserLocalPic(*this, second, fileName).value_or(-1);
    if (seq_ == -1) {
      selectBtn_->setEnabled(true);
      return;
    }
  }
  startSpinner();
}

bool SetHeadImageViewController::setViewControllerResponse(const std::optional<APIResponse>& response) {
  if (!response) return false;
  if (selectBtn_) selectBtn_->setEnabled(true);
  seq_ = -1;
  isSetUserPic_ = false;
  // Set in advance: the end of the notice closes the screen unless a failure branch below turns
  // this back to false.
  isCancelled_ = true;
  stopSpinner();
  ImageRef image;
  std::string text;
  const Value ret = response->jsonResponse["ret"];
  if (response->retCode != 0 || !response->jsonResponse.isDictionary()) {
    isCancelled_ = false;
    if (selectBtn_) selectBtn_->setTitle("重试");
    report("10660");
    image = bundleImage("error");
    text = kNetworkNotice;
  } else if (ret.isInteger() || ret.isReal()) {
    if (ret.asInt() == 0) {
      image = bundleImage("success");
      text = kSuccessNotice;
      report("10658");
    } else {
      image = bundleImage("error");
      isCancelled_ = false;
      if (selectBtn_) selectBtn_->setTitle("重试");
      text = kRefusedNotice;
      report("10660");
    }
  }
  // showNotify starts neither a presentation nor a timer for a notice that is still animating, so
  // the old view has to go before the new result is shown.
  if (notify_) {
    notify_->stop();
    notify_->removeFromSuperview();
    notify_.reset();
  }
  showNotify(image, text);
  return true;
}

// Without a loaded view there is no notice and no timer either, so nothing follows from the call.
// A notice still animating gets the new picture and text but keeps its running timer.
void SetHeadImageViewController::showNotify(ImageRef image, std::string_view text) {
  if (!isViewLoaded()) return;
  if (notify_) {
    notify_->setImage(std::move(image));
    notify_->setText(std::string(text));
  } else {
    notify_ = UINotifyView::notifyViewWithImage(std::move(image), std::string(text));
    notify_->setCenter(view()->center());
  }
  if (notify_->isAnimating()) return;
  view()->addSubview(notify_);
  notify_->presentWithDuration(1.0, 0.5, view().get(), {});
  std::weak_ptr<ViewController> weak = weak_from_this();
  notifyTimer_ = Timer::scheduledTimer(1.1, false, [weak](Timer&) {
    if (auto self = std::static_pointer_cast<SetHeadImageViewController>(weak.lock())) self->removeNotifyView();
  });
}

void SetHeadImageViewController::removeNotifyView() {
  notifyTimer_.reset();
  if (notify_) {
    notify_->stop();
    notify_->removeFromSuperview();
    notify_.reset();
  }
  // Done last, since the delegate may close the screen from inside this call; the caller's locked
  // pointer keeps the object alive until it returns.
  if (isCancelled_ && delegate_) delegate_->didCancelled(seq_);
}

void SetHeadImageViewController::cancelBtnClick() {
  clickTime_ = now();
  reportWithTime("10656", clickTime_ - enterTime_);
  // While an upload is awaited this passes its request number; before one, or after its answer, it
  // passes -1.
  if (delegate_) delegate_->didCancelled(seq_);
}

// Takes the same way out as the button, its report included.
void SetHeadImageViewController::didReceiveMemoryWarning() { cancelBtnClick(); }

// With an attempt still open, the whole click is repeated: a new cut, a new upload and a new seq_.
// Otherwise a notice caught while animating is presented again, and its completion leads to
// removeNotifyView.
void SetHeadImageViewController::onClickApp() {
  if (isSetUserPic_) {
    stopSpinner();
    selectBtnClick();
  } else if (notify_ && notify_->isAnimating()) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    notify_->presentWithDuration(1.0, 0.5, view().get(), [weak] {
      if (auto self = std::static_pointer_cast<SetHeadImageViewController>(weak.lock())) self->removeNotifyView();
    });
  }
}

// Only the picture is scaled; the bands and the square are siblings of the scroll view and stay
// put.
View* SetHeadImageViewController::viewForZoomingInScrollView(ScrollView&) { return headImage_.get(); }

void SetHeadImageViewController::scrollViewWillBeginDragging(ScrollView&) { report("10654"); }
