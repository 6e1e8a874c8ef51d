/*
 * Takes one share from the choice of a channel to its result. start shows the available channels
 * in a grid sheet, a tap records the choice in channel_, and the sheet's dismissal triggers
 * dispatch, which asks the delegate for the content and hands it to the channel's sender or
 * composer. Composers report back through their delegate calls; for the messaging apps the end is
 * inferred from a notification or from this app's return to the foreground. Results go to the
 * delegate through notifyDidFinishWithType. Delayed and asynchronous work holds weak pointers, so
 * the controller must be owned by a shared_ptr.
 */
#include "share/picker/gv_share_view_controller.hpp"

#include "share/pelory/gv_pelory_user_info.hpp"
#include "core/html_escape.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/alert_view.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/gv_short_url_converter.hpp"
#include "share/gv_sms.hpp"
#include "share/kx_sdk_manager.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

namespace {

constexpr const char* kTag = "GVShareViewController";
constexpr const char* kSMSSignature = "【Corvath地图】";

// Does nothing without a view, so callers can pass contextView() unchecked.
void showToast(View* view, std::string_view text, double seconds) {
  if (view) GVToastView::toastViewWithText(text)->showInView(*view, seconds);
}

}  // namespace

// The entries are functions, so availability is asked when the channels are listed and not when
// the controller is made.
GVShareViewController::Availability GVShareViewController::Availability::system() {
  Availability a;
  a.canSendText = [] { return GVSMS::canSendText(); };
  a.canSendMail = [] { return MailComposeViewController::canSendMail(); };
  a.isMobileKXAvailable = [] { return KXSDKManager::defaultManager().isAvailable(); };
  a.canSendToSession = [] { return DunamiSDKManager::defaultManager().isSessionSendingAvailable(); };
  a.canSendToTimeline = [] { return DunamiSDKManager::defaultManager().isTimelineSendingAvailable(); };
  a.isPeloryLogined = [] {
    // Reads the stored record into a temporary, independent of any record held in memory.
    GVPeloryUserInfo info;
    info.loadPeloryInfo();
    return info.isPeloryLogined();
  };
  return a;
}

// Sets no outboxes; the mail and SMS paths construct a default one when there is none.
GVShareViewController::Senders GVShareViewController::Senders::system() {
  Senders s;
  s.shortenURL = [](const std::string& url, std::function<void(const std::optional<std::string>&)> done) {
    GVShortURLConverter::sharedConverter()->convertURL(url, std::move(done));
  };
  s.sendToMobileKX = [](const auto& title, const auto& text, const auto& image, const auto& url) {
    KXSDKManager::defaultManager().sendNewsWithTitle(title, text, image, url);
  };
  s.sendToSession = [](const auto& title, const auto& text, const auto& image, const auto& url) {
    DunamiSDKManager::defaultManager().sendToSessionTitle(title, text, image, url);
  };
  s.sendToTimeline = [](const auto& title, const auto& image, const auto& url) {
    DunamiSDKManager::defaultManager().sendToTimelineTitle(title, image, url);
  };
  return s;
}

// Callers should use this: on an object without a shared_ptr owner, weak_from_this is empty and
// the callbacks would do nothing, while addItemIn's shared_from_this would throw.
std::shared_ptr<GVShareViewController> GVShareViewController::create(NavigationController* presentingContext,
                                                                     Availability availability, Senders senders) {
  return std::make_shared<GVShareViewController>(presentingContext, std::move(availability), std::move(senders));
}

GVShareViewController::GVShareViewController(NavigationController* presentingContext, Availability availability,
                                             Senders senders)
    : presentingContext_(presentingContext), availability_(std::move(availability)), senders_(std::move(senders)) {
  // The handlers capture a plain this, since weak_from_this is still empty inside a constructor.
  // The registrations must therefore not outlive the controller.
  auto& center = NotificationCenter::defaultCenter();
  dunamiObserver_ = center.addMainThreadObserver(GVDunamiDidFinishSendingNotification,
                                                 [this](const Notification&) { handleDunamiDidFinish(); });
  mobileKXObserver_ = center.addMainThreadObserver(GVMobileKXDidFinishSendingNotification,
                                                   [this](const Notification&) { handleMobileKXDidFinish(); });
  foregroundObserver_ = center.addMainThreadObserver(ApplicationWillEnterForegroundNotification,
                                                     [this](const Notification&) { handleApplicationWillEnterForeground(); });
}

GVShareViewController::~GVShareViewController() {
  // Two keys are in use: this for the delayed short URL failure, and the address of
  // returnCheckKey_ for the check after a return to the foreground.
  RunLoop::main().cancelPerforms(this);
  RunLoop::main().cancelPerforms(&returnCheckKey_);
  if (composeViewController_) {
    // Something else may still hold the compose controller, so it is cut off from the delegate and
    // from the navigation controller.
    composeViewController_->setDelegate({});
    composeViewController_->setPresentingContext(nullptr);
  }
}

// The view the sheet is placed in: that of the top screen, or the navigation controller's own when
// the stack is empty. Toasts and the blocking of touches use contextView instead.
View* GVShareViewController::presentingView() const {
  if (!presentingContext_) return nullptr;
  ViewController* top = presentingContext_->topViewController();
  return top ? top->view().get() : presentingContext_->view().get();
}

View* GVShareViewController::contextView() const { return presentingContext_ ? presentingContext_->view().get() : nullptr; }

bool GVShareViewController::isAvailable(std::string_view channel) const {
  // A check that was not supplied counts as not available.
  const auto ask = [](const std::function<bool()>& f) { return f && f(); };
  if (channel == GVShareChannelSMS) return ask(availability_.canSendText);
  if (channel == GVShareChannelMail) return ask(availability_.canSendMail);
  if (channel == GVShareChannelMobileKX) return ask(availability_.isMobileKXAvailable);
  if (channel == GVShareChannelPelorySession) return ask(availability_.canSendToSession);
  if (channel == GVShareChannelPeloryTimeline) return ask(availability_.canSendToTimeline);
  // These two are composed inside this app and need no check. An unknown name gives false.
  return channel == GVShareChannelFenlo || channel == GVShareChannelMarfo;
}

// Candidates set on the controller replace the default list, but still pass the availability
// check. Mail and Marfo are not in the default list, so they appear only as candidates. The order
// here is the order in the grid.
std::vector<std::string> GVShareViewController::offeredChannels() const {
  std::vector<std::string> list = candidateChannels_;
  if (list.empty()) {
    const bool pelory = availability_.isPeloryLogined && availability_.isPeloryLogined();
    list = {std::string(GVShareChannelPelorySession), std::string(GVShareChannelPeloryTimeline),
            std::string(GVShareChannelMobileKX)};
    // Fenlo is offered by default only while there is no complete messaging sign-in.
    if (!pelory) list.emplace_back(GVShareChannelFenlo);
    list.emplace_back(GVShareChannelSMS);
  }
  std::vector<std::string> offered;
  for (const auto& channel : list) {
    if (isAvailable(channel)) offered.push_back(channel);
  }
  return offered;
}

namespace {

const char* imageOfChannel(std::string_view channel) {
  if (channel == GVShareChannelSMS) return "share_icon_mesage";
  if (channel == GVShareChannelMail) return "share_icon_email-wb";
  if (channel == GVShareChannelMobileKX) return "share_icon_kx";
  if (channel == GVShareChannelPelorySession) return "share_icon_hj";
  if (channel == GVShareChannelPeloryTimeline) return "share_icon_hjq";
  if (channel == GVShareChannelFenlo) return "share_icon_corvath-wb";
  if (channel == GVShareChannelMarfo) return "share_icon_marfo";
  return nullptr;
}

}  // namespace

// The channel's name is also the button's title. A channel without an image name gets no button.
void GVShareViewController::addItemIn(std::vector<std::shared_ptr<Button>>& buttons, const std::string& channel) const {
  const char* imageName = imageOfChannel(channel);
  if (!imageName) return;
  auto button = Button::buttonWithType(ButtonType::Custom);
  if (auto image = imageNamedIfPresent(imageName)) button->setImage(image, ControlStateNormal);
  button->setTitle(channel, ControlStateNormal);
  // The controller owns the sheet, which owns the buttons, so a strong pointer in the handler
  // would close a cycle. The const cast is needed because this method is const while buttonClicked
  // is not.
  const std::weak_ptr<GVShareViewController> weak = std::const_pointer_cast<GVShareViewController>(shared_from_this());
  button->addTarget(this, ControlEventTouchUpInside, [weak, channel](Control&, const Event*) {
    if (auto self = weak.lock()) self->buttonClicked(channel);
  });
  buttons.push_back(std::move(button));
}

void GVShareViewController::start() {
  assertMainThread("GVShareViewController::start");
  std::vector<std::shared_ptr<Button>> buttons;
  for (const auto& channel : offeredChannels()) addItemIn(buttons, channel);
  if (buttons.empty()) {
    auto alert = std::make_shared<AlertView>("没有可用的分享方式", "可以通过KX、Dunami、短信进行分享",
                                             std::weak_ptr<AlertViewDelegate>(), "我知道了");
    alert->show();
    return;
  }
  sheet_ = std::make_shared<GVGridActionSheet>(std::move(buttons), weak_from_this());
  // Clears the choice of an earlier round. If the sheet is closed without a pick, dispatch then
  // sees an empty channel and reports Cancelled.
  channel_.reset();
  if (View* view = presentingView()) sheet_->showInView(*view);
}

// The choice must be stored before the dismissal, because dispatch reads it afterwards. The sheet
// is dismissed with the cancel index even for a pick, so channel_ alone tells a pick from a
// cancel.
void GVShareViewController::buttonClicked(const std::string& title) {
  channel_ = title;
  if (auto delegate = delegate_.lock()) delegate->shareViewControllerDidPickupChannel(*this, title);
  if (sheet_) sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex(), true);
}

void GVShareViewController::notifyDidFinishWithType(GVShareFinishType type) {
  if (auto delegate = delegate_.lock()) delegate->shareViewControllerDidFinishWithType(*this, type);
}

void GVShareViewController::handleBack() { notifyDidFinishWithType(GVShareFinishTypeCancelled); }

// ---- Dispatch.

void GVShareViewController::actionSheetDidDismissWithButtonIndex(ActionSheet&, int) { dispatch(); }

// Calls then with a non-empty short URL, or goes to shortURLDidFail and does not call it. Touches
// in the context view are off in between and come back only in the callback, so a shortenURL
// implementation must call back on failure too.
void GVShareViewController::shortenThen(const std::string& url, std::function<void(const std::string&)> then) {
  if (!senders_.shortenURL) {
    shortURLDidFail();
    return;
  }
  View* view = contextView();
  std::shared_ptr<GVToastView> toast;
  if (view) {
    view->setUserInteractionEnabled(false);
    toast = GVToastView::toastViewWithIndicatorAndText("请稍候");
    toast->showInView(*view);
  }
  const std::weak_ptr<GVShareViewController> weak = weak_from_this();
  senders_.shortenURL(url, [weak, toast, then](const std::optional<std::string>& shortURL) {
    auto self = weak.lock();
    // Hidden before the check of self, so the toast goes away even if the controller has been
    // destroyed meanwhile.
    if (toast) toast->hide();
    if (!self) return;
    if (View* view = self->contextView()) view->setUserInteractionEnabled(true);
    if (!shortURL || shortURL->empty()) {
      self->shortURLDidFail();
      return;
    }
    then(*shortURL);
  });
}

// Asks the delegate for all four items once, before branching. They stay unset when the delegate
// is gone, so the branches must cope with missing values.
void GVShareViewController::dispatch() {
  const std::string channel = channel_.value_or("");
  std::optional<std::string> title, text, url;
  std::shared_ptr<const Image> image;
  if (auto delegate = delegate_.lock()) {
    title = delegate->shareViewControllerTitleForChannel(*this, channel);
    text = delegate->shareViewControllerTextForChannel(*this, channel);
    url = delegate->shareViewControllerUrlForChannel(*this, channel);
    image = delegate->shareViewControllerImageForChannel(*this, channel);
  }
  const std::weak_ptr<GVShareViewController> weak = weak_from_this();
  if (channel == GVShareChannelSMS) {
    const std::string body = text.value_or("");
    // A text message gets the short form of any URL. The body becomes the text, a space, the short
    // URL and the signature; without a URL the signature follows the text directly.
    if (url && !url->empty()) {
      shortenThen(*url, [weak, body](const std::string& shortURL) {
        if (auto self = weak.lock()) self->sendSMSWithText(body + " " + shortURL + kSMSSignature);
      });
    } else {
      sendSMSWithText(body + kSMSSignature);
    }
  } else if (channel == GVShareChannelMobileKX) {
    const auto send = senders_.sendToMobileKX;
    // Only a URL containing '#' is shortened for this channel; others are sent unchanged.
    if (url && url->find('#') != std::string::npos) {
      // The sender and the content are copied into the lambda, so it needs no pointer back to the
      // controller.
      shortenThen(*url, [send, title, text, image](const std::string& shortURL) {
        if (send) send(title, text, image, shortURL);
      });
    } else if (send) {
      send(title, text, image, url);
    }
  } else if (channel == GVShareChannelMail) {
    auto composer = std::make_shared<MailComposeViewController>(senders_.mailOutbox.value_or(MailOutbox()));
    composer->setSubject(title.value_or(""));
    composer->setMessageBody(mailBody(text, url), true);
    // If the image cannot be encoded, the mail is still offered, without an attachment.
    if (image) {
      if (auto jpeg = image->jpegData(1.0)) composer->addAttachmentData(std::move(*jpeg), "image/jpeg", "picture.jpg");
    }
    composer->setMailComposeDelegate(weak_from_this());
    // Held here until finishComposer takes it over when the user is done.
    platformComposer_ = composer;
    if (presentingContext_) GVCompatibility::presentViewControllerGVCompatibly(*presentingContext_, composer, true);
  } else if (channel == GVShareChannelPelorySession) {
    // The senders for the other apps return no result; the handlers at the end of the file report
    // the finish.
    if (senders_.sendToSession) senders_.sendToSession(title, text, image, url);
  } else if (channel == GVShareChannelPeloryTimeline) {
    // The timeline takes no text, only a title, an image and the URL.
    if (senders_.sendToTimeline) senders_.sendToTimeline(title, image, url);
  } else if (channel == GVShareChannelFenlo || channel == GVShareChannelMarfo) {
    // Detaches the composer of an earlier share first, so that a late result from it is not taken
    // for this one.
    if (composeViewController_) {
      composeViewController_->setDelegate({});
      composeViewController_->setPresentingContext(nullptr);
    }
    composeViewController_ = std::make_shared<GVShareComposeViewController>();
    composeViewController_->setDelegate(weak_from_this());
    composeViewController_->setPresentingContext(presentingContext_);
    composeViewController_->setChannel(channel);
    composeViewController_->setImage(image);
    composeViewController_->setText(text.value_or(""));
    composeViewController_->setUrl(url.value_or(""));
    // Comes last, after the channel, content and delegate are set.
    composeViewController_->start();
  } else {
    // Reached when the sheet was closed without a pick, or when the chosen name matches none of
    // the channels above.
    notifyDidFinishWithType(GVShareFinishTypeCancelled);
  }
}

// Both values are escaped so that characters such as angle brackets in a place name do not break
// the markup. The link is written even without a URL, with an empty href.
std::string GVShareViewController::mailBody(const std::optional<std::string>& text, const std::optional<std::string>& url) {
  return "<body><div id=\"textBody\">" + escapeHTML(text.value_or("")) + " </div><a href=\"" +
         escapeHTML(url.value_or("")) + "\">点击查看</a></body>";
}

// Used with and without a short URL; the text arrives complete, signature included.
void GVShareViewController::sendSMSWithText(const std::string& text) {
  auto composer = std::make_shared<SMSComposerViewController>(senders_.smsOutbox.value_or(SMSOutbox()));
  composer->setBody(text);
  composer->setMessageComposeDelegate(weak_from_this());
  platformComposer_ = composer;
  if (presentingContext_) GVCompatibility::presentViewControllerGVCompatibly(*presentingContext_, composer, true);
}

void GVShareViewController::shortURLDidFail() {
  const std::weak_ptr<GVShareViewController> weak = weak_from_this();
  // Scheduled under the key this, which the destructor cancels. The toast and the Failed result
  // both wait for the delay.
  RunLoop::main().performAfterDelay(this, kShortURLFailureDelaySeconds, [weak] {
    auto self = weak.lock();
    if (!self) return;
    showToast(self->contextView(), "网络不可用，请稍候重试", 0.4);
    self->notifyDidFinishWithType(GVShareFinishTypeFailed);
  });
}

// Closes the mail or SMS composer and reports once the dismissal is complete, so the delegate can
// present something new from its callback. A null toast shows nothing.
void GVShareViewController::finishComposer(ViewController&, const char* toast, GVShareFinishType type) {
  if (toast) showToast(contextView(), toast, 0.5);
  const std::weak_ptr<GVShareViewController> weak = weak_from_this();
  // Empties the member for the next share. The completion below captures the pointer, which keeps
  // the composer alive through its own delegate call and the dismissal.
  auto composer = std::move(platformComposer_);
  // With nothing to dismiss from, the result is reported at once.
  if (!presentingContext_) {
    notifyDidFinishWithType(type);
    return;
  }
  GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presentingContext_, true, [weak, type, composer] {
    if (auto self = weak.lock()) self->notifyDidFinishWithType(type);
  });
}

void GVShareViewController::messageComposeViewControllerDidFinishWithResult(SMSComposerViewController& controller,
                                                                            MessageComposeResult result) {
  switch (result) {
    case MessageComposeResultSent: finishComposer(controller, "已发送", GVShareFinishTypeSent); break;
    case MessageComposeResultFailed: finishComposer(controller, "发送失败", GVShareFinishTypeFailed); break;
    case MessageComposeResultCancelled: finishComposer(controller, nullptr, GVShareFinishTypeCancelled); break;
  }
}

void GVShareViewController::mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                                     MailComposeResult result, const std::optional<Error>&) {
  switch (result) {
    case MailComposeResultSent: finishComposer(controller, "已发送", GVShareFinishTypeSent); break;
    case MailComposeResultFailed: finishComposer(controller, "发送失败", GVShareFinishTypeFailed); break;
    // A saved draft gets its own toast, but the delegate hears Cancelled because nothing was sent.
    case MailComposeResultSaved: finishComposer(controller, "草稿已存", GVShareFinishTypeCancelled); break;
    case MailComposeResultCancelled: finishComposer(controller, nullptr, GVShareFinishTypeCancelled); break;
  }
}

// Unlike finishComposer, this dismisses nothing; it shows the toast and reports.
void GVShareViewController::shareComposeViewControllerDidFinishWithResult(GVShareComposeViewController&, int result) {
  if (result == GVShareComposeResultSent) {
    showToast(contextView(), "分享成功", 0.5);
    notifyDidFinishWithType(GVShareFinishTypeSent);
  } else if (result == GVShareComposeResultCancelled) {
    notifyDidFinishWithType(GVShareFinishTypeCancelled);
  }
  // A failure: the composer told the user and stays open.
}

// ---- Returns from the other apps.

namespace {

// The channels whose sending happens in another app; false while no channel has been picked.
bool isOtherAppChannel(const std::optional<std::string>& channel) {
  return channel && (*channel == GVShareChannelPelorySession || *channel == GVShareChannelPeloryTimeline ||
                     *channel == GVShareChannelMobileKX);
}

}  // namespace

void GVShareViewController::handleApplicationWillEnterForeground() {
  const std::weak_ptr<GVShareViewController> weak = weak_from_this();
  // The delay gives the other app's own answer time to arrive: its handler cancels this check, so
  // the return is not reported twice. The separate key lets it do so without dropping a pending
  // short URL failure.
  RunLoop::main().performAfterDelay(&returnCheckKey_, kReturnCheckDelaySeconds, [weak] {
    if (auto self = weak.lock()) self->handleDidStopWithApplicationSwitchingRequest();
  });
}

void GVShareViewController::handleDidStopWithApplicationSwitchingRequest() {
  // Coming back to the foreground during a mail, SMS or in-app share is ignored; those report
  // through their composers.
  if (isOtherAppChannel(channel_)) notifyDidFinishWithType(GVShareFinishTypeReturned);
}

// The notification's content is not read, so the delegate hears Returned, not whether the message
// was sent. The pending check is cancelled even when the channel does not match.
void GVShareViewController::handleDunamiDidFinish() {
  RunLoop::main().cancelPerforms(&returnCheckKey_);
  if (channel_ && (*channel_ == GVShareChannelPelorySession || *channel_ == GVShareChannelPeloryTimeline)) {
    notifyDidFinishWithType(GVShareFinishTypeReturned);
  }
}

// The same for the KX app, which has a single channel to match.
void GVShareViewController::handleMobileKXDidFinish() {
  RunLoop::main().cancelPerforms(&returnCheckKey_);
  if (channel_ && *channel_ == GVShareChannelMobileKX) notifyDidFinishWithType(GVShareFinishTypeReturned);
}
