/*
 * Runs a full-screen microblog composer from filling its controls to dismissing the screen. Done()
 * hands the edited text, the link and the picture to the manager, whose callbacks bring control
 * back here. doSendBegin() puts up the toast, starts the time-out and locks the controls;
 * doSendFinish() removes the toast and the time-out and frees the send button. Success and the
 * back button tell the delegate first and then dismiss through the presenting controller, while a
 * failure keeps the screen open.
 */
#include "share/composer/kx_micro_blog_view_controller.hpp"

#include "core/ui/gv_compatibility.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "share/composer/micro_blog_failure.hpp"
#include "share/microblog/kx_micro_blog_manager.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

KXMicroBlogViewController::KXMicroBlogViewController(std::shared_ptr<KXMicroBlogManager> microBlog)
    : microBlog_(std::move(microBlog)) {}

KXMicroBlogViewController::~KXMicroBlogViewController() {
  // The pending time-out is keyed by this member's address, so it must go before the object does.
  RunLoop::main().cancelPerforms(&timeoutKey_);
  if (toastView_) toastView_->hide();
  microBlog().setDelegate(nullptr);
  if (alertView_) alertView_->setDelegate({});
}

std::shared_ptr<NavigationController> KXMicroBlogViewController::wrapped(std::shared_ptr<KXMicroBlogViewController> composer) {
  auto navigation = std::make_shared<NavigationController>(std::move(composer));
  // The screen draws its own bar in viewDidLoad(), and the stock one would add a second above it.
  navigation->setNavigationBarHidden(true, false);
  return navigation;
}

KXMicroBlogManager& KXMicroBlogViewController::microBlog() {
  if (!microBlog_) microBlog_ = KXMicroBlogManager::defaultMicroBlogManager();
  return *microBlog_;
}

// Works before and after loading: the values are stored for viewDidLoad() and also pushed into
// controls that already exist, where they replace what the user typed.
void KXMicroBlogViewController::setContent(std::string text, std::shared_ptr<const Image> image) {
  text_ = std::move(text);
  image_ = std::move(image);
  if (textfield_) textfield_->setText(text_);
  if (imageView_) imageView_->setImage(image_);
}

void KXMicroBlogViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  View& root = *view();
  root.setBackgroundColor(Color{0.93, 0.93, 0.91, 1});
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  // The bar belongs to this controller, so its handlers hold the controller weakly to avoid a
  // cycle.
  const auto weak = std::weak_ptr<KXMicroBlogViewController>(std::static_pointer_cast<KXMicroBlogViewController>(shared_from_this()));
  navigationBar_->setLeftBarButtonItem("取消", this, [weak](Control&, const Event*) {
    if (auto self = weak.lock()) self->handleBackButton();
  });
  navigationBar_->setRightBarButtonItem("发送", this, [weak](Control&, const Event*) {
    if (auto self = weak.lock()) self->handleOKButton();
  });
  navigationBar_->setTitle(title().empty() ? "分享到Corvath微博" : title());
  const double width = root.bounds().width();
  textfield_ = std::make_shared<TextView>(Rect(10, GVNavigationBar::kHeight + 8, width - 20, 110));
  textfield_->setText(text_);
  textfield_->setDelegate(std::static_pointer_cast<KXMicroBlogViewController>(shared_from_this()));
  root.addSubview(textfield_);
  waitingView_ = std::make_shared<View>(root.bounds());
  waitingView_->setHidden(true);
  root.addSubview(waitingView_);
  imageView_ = std::make_shared<ImageView>(rectImgView_);
  imageView_->setContentMode(ContentMode::ScaleAspectFit);
  imageView_->setImage(image_);
  root.addSubview(imageView_);
}

bool KXMicroBlogViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(orientation);
}

bool KXMicroBlogViewController::textFieldShouldReturn() {
  // Return on an empty text sends nothing.
  if (!textfield_ || textfield_->text().empty()) return false;
  Done();
  return true;
}

bool KXMicroBlogViewController::textViewShouldChangeTextInRange(TextView&, TextRange, const std::string& replacement) {
  // Only a replacement that is exactly one newline acts as the Return key, sending the text
  // without inserting the newline. A pasted "a\nb" goes in as ordinary text.
  if (replacement != "\n") return true;
  textFieldShouldReturn();
  return false;
}

// Reads the controls rather than the stored text and picture, so the view must be loaded. With
// "Hi" in the field and a link "L" the post is "Hi L".
void KXMicroBlogViewController::Done() {
  textfield_->resignFirstResponder();
  KXMicroBlogManager& manager = microBlog();
  manager.setDelegate(this);
  std::string text = textfield_->text();
  if (!url_.empty()) text += " " + url_;
  manager.doSendMicoBlog(text, imageView_->image());
}

void KXMicroBlogViewController::handleOKButton() {
  GVUserActionStatistics::accumulate("I_MR_YWO_SHARE");
  // The tap is counted even when a running send makes it do nothing.
  if (!isSending()) Done();
}

void KXMicroBlogViewController::callHandleBack() {
  if (auto delegate = delegate_.lock()) delegate->handleBack();
}

void KXMicroBlogViewController::handleBackButton() {
  GVUserActionStatistics::accumulate("I_MR_YWO_CANCEL");
  // A running send is stopped before the delegate hears of the return, so its toast and time-out
  // do not linger behind the closing screen.
  if (isSending()) microBlogDidCancel();
  callHandleBack();
  if (auto* navigation = navigationController()) {
    // Inside a navigation controller, as wrapped() sets it up, that controller is the presented
    // one, so its presenter dismisses. The return keeps the fallback below from dismissing a
    // second time.
    if (ViewController* presenter = navigation->presentingViewController()) {
      GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
      return;
    }
  }
  if (ViewController* presenter = presentingViewController()) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
}

void KXMicroBlogViewController::doSendBegin() {
  // The toast marks a send in progress; a second begin must not replace it or restart the
  // time-out.
  if (toastView_) return;
  toastView_ = GVToastView::toastViewWithIndicatorAndText(kMicroBlogSendingText);
  toastView_->setPassthroughTouches(true);
  toastView_->showInView(*view());
  // Only the right-hand button is blocked. The left one stays usable, with touches passing through
  // the toast, so the user can still cancel.
  if (View* right = navigationBar_->rightBarView()) right->setUserInteractionEnabled(false);
  RunLoop::main().cancelPerforms(&timeoutKey_);
  const auto weak = std::weak_ptr<KXMicroBlogViewController>(std::static_pointer_cast<KXMicroBlogViewController>(shared_from_this()));
  RunLoop::main().performAfterDelay(&timeoutKey_, microBlogSendTimeoutSeconds(), [weak] {
    if (auto self = weak.lock()) self->doTimeOut();
  });
  // Keeps the text on screen the same as the one handed to the manager.
  textfield_->setEditable(false);
}

void KXMicroBlogViewController::doSendFinish() {
  if (toastView_) toastView_->hide();
  toastView_.reset();
  RunLoop::main().cancelPerforms(&timeoutKey_);
  // The bar is created in viewDidLoad(), so this method, like doSendBegin(), needs a loaded view.
  if (View* right = navigationBar_->rightBarView()) right->setUserInteractionEnabled(true);
}

void KXMicroBlogViewController::doTimeOut() {
  // Cancelling first takes the sending toast down before the busy one appears. The busy toast is
  // not stored in toastView_, so it cannot block the next doSendBegin().
  microBlogDidCancel();
  GVToastView::toastViewWithText(kMicroBlogBusyText)->showInView(*view(), kToastSeconds);
}

void KXMicroBlogViewController::doSendSuccess() {
  if (View* top = GVToastView::topView()) GVToastView::toastViewWithText("分享成功")->showInView(*top, kToastSeconds);
}

void KXMicroBlogViewController::microBlogDidFinished() {
  doSendFinish();
  callHandleBack();
  // The toast outlives this screen: it shows on whatever is on top then.
  RunLoop::main().performAfterDelay(nullptr, kSuccessToastDelaySeconds, [] {
    // Captures nothing and runs under a null key, so the destructor's cancel, which uses
    // timeoutKey_, does not target it. The top view is looked up when the delay ends and may be
    // null.
    if (View* top = GVToastView::topView()) GVToastView::toastViewWithText("分享成功")->showInView(*top, kToastSeconds);
  });
  if (auto* navigation = navigationController()) {
    if (ViewController* presenter = navigation->presentingViewController()) GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
  }
}

void KXMicroBlogViewController::microBlogDidFailWithError(const std::optional<Error>& error) {
  doSendFinish();
  // The screen stays open after a failure, so the text locked by doSendBegin() can be edited for
  // another try.
  textfield_->setEditable(true);
  const int64_t code = error ? error->code : 0;
  // Without an error the kind is fixed as a toast instead of being derived from the placeholder
  // code 0.
  const auto kind = error ? microBlogFailureKind(code) : MicroBlogFailureKind::Toast;
  if (kind == MicroBlogFailureKind::Toast) {
    GVToastView::toastViewWithText(kMicroBlogShareFailedText)->showInView(*view(), kToastSeconds);
    return;
  }
  // Detaches an earlier alert so that a late tap on it cannot start another retry.
  if (alertView_) alertView_->setDelegate({});
  const auto self = std::static_pointer_cast<KXMicroBlogViewController>(shared_from_this());
  if (kind == MicroBlogFailureKind::SignInAgain) {
    alertView_ = std::make_shared<AlertView>(kMicroBlogSigninAgainTitle, "", self, "我知道了");
  } else {
    alertView_ = std::make_shared<AlertView>("", kMicroBlogOpenAccountMessage, self, "取消", std::vector<std::string>{"确定"});
  }
  // The button handler gets the failure back from this tag, so the code must fit an int.
  alertView_->setTag(static_cast<int>(code));
  alertView_->show();
}

void KXMicroBlogViewController::alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
  const auto kind = microBlogFailureKind(alertView.tag());
  const std::string title = alertView.buttonTitleAtIndex(buttonIndex);
  if (kind == MicroBlogFailureKind::SignInAgain) {
    // This alert has a single button, so no title is checked. Logging out comes before Done() so
    // that the retry does not start on the old sign-in.
    microBlog().loginManager().logout();
    Done();
    // Posted once Done() has returned, so observers run after the retry was handed to the manager.
    NotificationCenter::defaultCenter().post(GVKXLoginFinishedNotification);
  } else if (kind == MicroBlogFailureKind::OpenAccount && title != "取消") {
    // The title test above must match the cancel title given to the alert in
    // microBlogDidFailWithError().
    openMicroBlogSite();
  }
}

void KXMicroBlogViewController::microBlogDidCancel() {
  // The toast and time-out go first, so whatever cancelRequest() sets off finds the send already
  // closed on this screen.
  doSendFinish();
  microBlog().loginManager().cancelRequest();
}
