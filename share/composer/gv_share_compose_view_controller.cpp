/*
 * Runs a share card from slide-in to result: start() lays it over the presenting screen, the
 * buttons and the microblog manager's callbacks drive the sending, and end() slides it out. The
 * toast doubles as the sending state: doSendBegin() creates it together with the time-out, and
 * doSendFinish() removes both. The presenting context and the content must be set before start(),
 * because the controls are filled once, when the view loads. Success closes the card and reports;
 * a failure reports but leaves it open.
 */
#include "share/composer/gv_share_compose_view_controller.hpp"

#include "account/screens/kx_login_view_controller.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/application.hpp"
#include "share/channels/gv_share_channels.hpp"
#include "share/composer/micro_blog_failure.hpp"
#include "share/microblog/kx_micro_blog_manager.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

void GVShareComposeView::layoutSubviews() {
  View::layoutSubviews();
  if (subviews().empty()) return;
  View& last = *subviews().back();
  // Only the height is written, so a layout pass keeps the origin that the slide gave the card.
  Rect frame = last.frame();
  frame.size.height = bounds().height() <= 320 ? 136 : 196;
  last.setFrame(frame);
}

GVShareComposeViewController::GVShareComposeViewController(std::shared_ptr<KXMicroBlogManager> microBlog)
    : microBlog_(std::move(microBlog)) {
  auto& center = NotificationCenter::defaultCenter();
  marfoStartObserver_ = center.addMainThreadObserver(GVMarfoDidStartSendingNotification,
                                                     [this](const Notification&) { handleMarfoDidStartSending(); });
  marfoFinishObserver_ = center.addMainThreadObserver(GVMarfoDidFinishSendingNotification, [this](const Notification& n) {
    // The pointer form of any_cast gives null instead of throwing, so a missing object or one of
    // another type counts as not sent.
    const Value* sent = std::any_cast<Value>(&n.object);
    handleMarfoDidFinishSending(sent && sent->asBool());
  });
  needsLoginObserver_ = center.addMainThreadObserver(GVMarfoNeedsKXLoginNotification,
                                                     [this](const Notification&) { handleNeedsKXLogin(); });
}

GVShareComposeViewController::~GVShareComposeViewController() {
  // Pending calls are keyed by this member's address, which another object may occupy once this
  // one is gone.
  RunLoop::main().cancelPerforms(&timeoutKey_);
  if (toastView_) toastView_->hide();
  if (textView_) textView_->resignFirstResponder();
  if (isViewLoaded() && view()->superview()) view()->removeFromSuperview();
  if (alertView_) alertView_->setDelegate({});
  KXMicroBlogManager& manager = microBlog();
  // The manager may be shared and another composer may have claimed it since, so only this card's
  // own registration is cleared.
  if (manager.delegate() == this) manager.setDelegate(nullptr);
}

KXMicroBlogManager& GVShareComposeViewController::microBlog() {
  // Resolved on first use and then kept, so a null from the constructor is replaced only when the
  // manager is needed.
  if (!microBlog_) microBlog_ = KXMicroBlogManager::defaultMicroBlogManager();
  return *microBlog_;
}

// Null without a context, which start() and rebuildView() take as the signal to stop. With an
// empty navigation stack the navigation controller's own view stands in.
View* GVShareComposeViewController::presentingView() const {
  if (!presentingContext_) return nullptr;
  ViewController* top = presentingContext_->topViewController();
  return top ? top->view().get() : presentingContext_->view().get();
}

View* GVShareComposeViewController::contextView() const {
  return presentingContext_ ? presentingContext_->view().get() : nullptr;
}

void GVShareComposeViewController::loadView() {
  auto root = std::make_shared<GVShareComposeView>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color{0, 0, 0, 0});
  setView(root);
  const double width = root->bounds().width();
  cardView_ = std::make_shared<View>(Rect(0, 0, width, 196));
  cardView_->setBackgroundColor(Color{0.97, 0.97, 0.97, 1});
  cardView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  topTitle_ = std::make_shared<Label>(Rect(70, 8, width - 140, 28));
  topTitle_->setTextAlignment(TextAlignment::Center);
  topTitle_->setFont(Font::boldSystemFont(17));
  cardView_->addSubview(topTitle_);
  // The controller owns the buttons, so a strong capture in their handlers would form a cycle and
  // the destructor would never run.
  const auto weak = std::weak_ptr<GVShareComposeViewController>(
      std::static_pointer_cast<GVShareComposeViewController>(shared_from_this()));
  const auto makeButton = [&](Rect frame, const char* title, void (GVShareComposeViewController::*action)()) {
    auto button = std::make_shared<Button>(frame);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(Color{46 / 255.0, 123 / 255.0, 228 / 255.0, 1}, ControlStateNormal);
    button->setTitleColor(Color{0.6, 0.6, 0.6, 1}, ControlStateDisabled);
    button->addTarget(this, ControlEventTouchUpInside, [weak, action](Control&, const Event*) {
      if (auto self = weak.lock()) ((*self).*action)();
    });
    cardView_->addSubview(button);
    return button;
  };
  cancelButton_ = makeButton(Rect(6, 6, 60, 32), "取消", &GVShareComposeViewController::handleCancelButton);
  sendButton_ = makeButton(Rect(width - 66, 6, 60, 32), "发送", &GVShareComposeViewController::handleSendButton);
  cancelButton_->setAutoresizingMask(ViewAutoresizingFlexibleRightMargin);
  sendButton_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  // At a width of 320 the text view spans x 7 to 223 and the picture starts at 230, so the two do
  // not overlap.
  textView_ = std::make_shared<GVRowLinedTextView>(Rect(7, 44, width - 104, 120));
  textView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  cardView_->addSubview(textView_);
  imageView_ = std::make_shared<ImageView>(Rect(width - 90, 48, 80, 80));
  imageView_->setContentMode(ContentMode::ScaleAspectFit);
  imageView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  cardView_->addSubview(imageView_);
  charCountLabel_ = std::make_shared<Label>(Rect(width - 66, 166, 56, 24));
  charCountLabel_->setTextAlignment(TextAlignment::Right);
  charCountLabel_->setFont(Font::systemFont(14));
  charCountLabel_->setTextColor(Color{0.5, 0.5, 0.5, 1});
  charCountLabel_->setHighlightedTextColor(Color{0.9, 0.1, 0.1, 1});
  // The flexible top margin ties the counter to the card's bottom: when the card shrinks from 196
  // to 136 points, its y goes from 166 to 106.
  charCountLabel_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleTopMargin);
  cardView_->addSubview(charCountLabel_);
  // The card must stay the root's last subview, because layoutSubviews() resizes whichever view is
  // last.
  root->addSubview(cardView_);
}

// The setters only store their values, so a text, picture or channel set after this point does not
// reach the controls.
void GVShareComposeViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  imageView_->setImage(image_);
  textView_->setText(text_);
  textView_->setDelegate(std::static_pointer_cast<GVShareComposeViewController>(shared_from_this()));
  topTitle_->setText(channel_);
  // The text went in before the delegate was set, so textViewDidChange() could not have filled the
  // counter. A preset text that is too long also disables the send button here.
  updateCharCount();
  rebuildView();
}

void GVShareComposeViewController::rebuildView() {
  View* top = presentingView();
  if (!top) return;
  view()->setFrame(top->bounds());
  textView_->setLineLength(view()->bounds().width() - 14);
  view()->setNeedsLayout();
  // Laying out at once settles the card's height, which start() reads right afterwards to place
  // the card above the edge.
  view()->layoutIfNeeded();
}

void GVShareComposeViewController::start() {
  assertMainThread("GVShareComposeViewController::start");
  View* top = presentingView();
  if (!top) {
    log(LogLevel::Warning, "GVShareComposeViewController",
        stringWithFormat("Warning: presentingContext is not set for %@", {std::string("GVShareComposeViewController")}));
    return;
  }
  auto root = view();
  rebuildView();
  top->addSubview(root);
  textView_->becomeFirstResponder();
  Rect card = cardView_->frame();
  // Parks the card just above the top edge, a 196-point card at y -196, so that the animation
  // brings it down into sight.
  card.origin = Point{0, -card.height()};
  cardView_->setFrame(card);
  const Application& application = Application::sharedApplication();
  const Rect bar = application.statusBarFrame();
  // In landscape the bar's thickness is the frame's width: a 20 by 480 frame gives 20, where its
  // height would push the card 480 points down.
  const double barHeight = platform::isLandscape(application.statusBarOrientation()) ? bar.width() : bar.height();
  // The offset is measured in the navigation controller's view but applied inside the top
  // screen's. If that screen starts 64 points down, a 20-point bar gives y -44, which is 20 again
  // on the navigation view.
  const Rect target = presentingContext_->view()->convertRectToView(Rect(0, barHeight, card.width(), card.height()), top);
  View::animateWithDuration(kAnimationSeconds, [&] {
    root->setBackgroundColor(Color{0, 0, 0, 0.4});
    Rect moved = cardView_->frame();
    moved.origin = Point{0, target.y()};
    cardView_->setFrame(moved);
  });
}

void GVShareComposeViewController::end() {
  textView_->resignFirstResponder();
  auto root = view();
  // The delegate may drop the controller as soon as it hears the result. The completion block
  // holds it until the slide ends; otherwise the destructor would pull the view out midway.
  auto keep = shared_from_this();
  View::animateWithDuration(
      kAnimationSeconds,
      [&] {
        root->setBackgroundColor(Color{0, 0, 0, 0});
        Rect moved = cardView_->frame();
        moved.origin.y = -moved.height();
        cardView_->setFrame(moved);
      },
      [root, keep](bool) { root->removeFromSuperview(); });
}

void GVShareComposeViewController::updateCharCount() {
  if (!textView_) return;
  // Counts UTF-16 units, so an emoji outside the basic plane takes two. 140 units leave 0 and may
  // be sent; 141 leave -1, which highlights the counter and disables sending. The cast keeps the
  // subtraction signed.
  const int left = kMaxCharacters - static_cast<int>(utf16Length(textView_->text()));
  charCountLabel_->setText(std::to_string(left));
  charCountLabel_->setHighlighted(left < 0);
  sendButton_->setEnabled(left >= 0);
}

std::string GVShareComposeViewController::composedTextToSend() const {
  // Before the view loads there is no edited text, so the preset one is used. With the text "Hi"
  // and a link "L" the result is "Hi L".
  std::string text = textView_ ? textView_->text() : text_;
  if (!url_.empty()) text += " " + url_;
  return text;
}

void GVShareComposeViewController::report(int result) {
  // The callback may release the last outside reference, so the controller is held until it
  // returns.
  auto keep = shared_from_this();
  if (auto delegate = delegate_.lock()) delegate->shareComposeViewControllerDidFinishWithResult(*this, result);
}

void GVShareComposeViewController::handleCancelButton() {
  // Read before cancelling, because both branches clear the toast that isSending() tests. A tap
  // during a send therefore only stops it, and the next tap closes the card and reports.
  const bool sending = isSending();
  if (channel_ == GVShareChannelFenlo) {
    microBlogDidCancel();
  } else {
    cancelMarfoSending();
  }
  if (!sending) {
    end();
    report(GVShareComposeResultCancelled);
  }
}

void GVShareComposeViewController::handleSendButton() {
  // The counter's limit holds even when a tap reaches a disabled button.
  if (!sendButton_->isEnabled()) return;
  GVUserActionStatistics::accumulate("I_PD_YW_S");
  textView_->resignFirstResponder();
  // Blocks a second send before the manager announces the first. The cancel button stays live.
  disableUIButCancel();
  if (channel_ == GVShareChannelFenlo) sendZgFenlo();
}

// Switches interaction rather than the enabled flag, which belongs to updateCharCount(). That way
// enableUI() cannot bring back sending for a text that is over the limit.
void GVShareComposeViewController::disableUIButCancel() {
  sendButton_->setUserInteractionEnabled(false);
  textView_->setUserInteractionEnabled(false);
}

void GVShareComposeViewController::enableUI() {
  sendButton_->setUserInteractionEnabled(true);
  textView_->setUserInteractionEnabled(true);
}

void GVShareComposeViewController::sendZgFenlo() {
  GVUserActionStatistics::accumulate("I_PD_YW_S");
  KXMicroBlogManager& manager = microBlog();
  // Claimed anew for each send, since the manager has a single delegate and may be shared with
  // other composers.
  manager.setDelegate(this);
  manager.doSendMicoBlog(composedTextToSend(), image_);
}

void GVShareComposeViewController::doSendBegin() {
  // A toast means a send is under way, so a repeated begin neither stacks a second toast nor
  // restarts the time-out.
  if (toastView_) return;
  View* view = contextView();
  toastView_ = GVToastView::toastViewWithIndicatorAndText(kMicroBlogSendingText);
  // Lets taps reach the cancel button while the toast is up.
  toastView_->setPassthroughTouches(true);
  if (view) toastView_->showInView(*view);
  RunLoop::main().cancelPerforms(&timeoutKey_);
  const auto weak = std::weak_ptr<GVShareComposeViewController>(
      std::static_pointer_cast<GVShareComposeViewController>(shared_from_this()));
  RunLoop::main().performAfterDelay(&timeoutKey_, microBlogSendTimeoutSeconds(), [weak] {
    if (auto self = weak.lock()) self->doTimeOut();
  });
}

// The one place that drops the toast, and so the one that makes isSending() false again. It also
// runs on a cancel with nothing in progress, hence the null test.
void GVShareComposeViewController::doSendFinish() {
  enableUI();
  if (toastView_) toastView_->hide();
  toastView_.reset();
  RunLoop::main().cancelPerforms(&timeoutKey_);
}

// Ends the send the way cancel does, without closing the card or reporting a result. The busy
// toast is not kept in toastView_, so it does not count as sending.
void GVShareComposeViewController::doTimeOut() {
  if (channel_ == GVShareChannelFenlo) {
    microBlogDidCancel();
  } else {
    cancelMarfoSending();
  }
  if (View* view = contextView()) GVToastView::toastViewWithText(kMicroBlogBusyText)->showInView(*view, kToastSeconds);
}

// Reached from the cancel button and the time-out as well as through the delegate interface.
// Closing and reporting are left to handleCancelButton().
void GVShareComposeViewController::microBlogDidCancel() {
  GVUserActionStatistics::accumulate("I_PD_YW_C");
  microBlog().loginManager().cancelRequest();
  doSendFinish();
}

void GVShareComposeViewController::cancelMarfoSending() { doSendFinish(); }

void GVShareComposeViewController::microBlogDidFinished() {
  doSendFinish();
  // Starting the slide first means its completion already holds the controller when the delegate
  // is told.
  end();
  report(GVShareComposeResultSent);
}

void GVShareComposeViewController::showAlert(int64_t code) {
  // A late tap on the replaced alert would otherwise reset alertView_ and drop the new one.
  if (alertView_) alertView_->setDelegate({});
  const auto self = std::static_pointer_cast<GVShareComposeViewController>(shared_from_this());
  if (microBlogFailureKind(code) == MicroBlogFailureKind::SignInAgain) {
    alertView_ = std::make_shared<AlertView>(kMicroBlogSigninAgainTitle, "", self, "我知道了");
  } else {
    alertView_ = std::make_shared<AlertView>("", kMicroBlogOpenAccountMessage, self, "取消", std::vector<std::string>{"确定"});
  }
  // The tag carries the code to the button handler, which classifies it again, so codes must fit
  // an int.
  alertView_->setTag(static_cast<int>(code));
  alertView_->show();
}

void GVShareComposeViewController::microBlogDidFailWithError(const std::optional<Error>& error) {
  if (channel_ != GVShareChannelFenlo) return;
  doSendFinish();
  const int64_t code = error ? error->code : 0;
  // A missing error is forced to the toast here, whatever kind code 0 maps to.
  if (microBlogFailureKind(code) == MicroBlogFailureKind::Toast || !error) {
    if (View* view = contextView()) {
      GVToastView::toastViewWithText(kMicroBlogShareFailedText)->showInView(*view, kToastSeconds);
    }
  } else {
    showAlert(code);
  }
  // Reported while an alert may still be up, so one card can give its delegate several results:
  // failed now, then sent after a retry.
  report(GVShareComposeResultFailed);
}

void GVShareComposeViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  const int tag = alertView.tag();
  const auto kind = microBlogFailureKind(tag);
  const std::string title = alertView.buttonTitleAtIndex(buttonIndex);
  // This member may hold the last reference to the alert, so the tag and title are read before it
  // is released.
  alertView_.reset();
  if (kind == MicroBlogFailureKind::SignInAgain) {
    microBlog().loginManager().logout();
    sendZgFenlo();
  } else if (kind == MicroBlogFailureKind::OpenAccount && title != "取消") {
    openMicroBlogSite();
  }
}

void GVShareComposeViewController::showKXLogin() {
  if (!presentingContext_) return;
  auto form = std::make_shared<KXLoginViewController>();
  form->setDelegate(std::static_pointer_cast<GVShareComposeViewController>(shared_from_this()));
  form->setBackButtonText("取消");
  // The card is a subview rather than a screen on the stack, so the form is pushed on the
  // presenting controller.
  presentingContext_->pushViewController(form, true);
}

void GVShareComposeViewController::handleMarfoDidStartSending() { doSendBegin(); }

void GVShareComposeViewController::handleMarfoDidFinishSending(bool sent) {
  doSendFinish();
  if (sent) {
    end();
    report(GVShareComposeResultSent);
    return;
  }
  // The card stays open with its text, and doSendFinish() has already unlocked it for another try.
  if (View* view = contextView()) GVToastView::toastViewWithText("发送失败")->showInView(*view, kToastSeconds);
  report(GVShareComposeResultFailed);
}

void GVShareComposeViewController::handleNeedsKXLogin() { showKXLogin(); }
