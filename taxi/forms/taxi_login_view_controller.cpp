/*
 * Verifies a phone number with two requests: the first asks the server for an SMS code, the second
 * sends the number together with that code. Replies and failures come back through the connection
 * callbacks, which tell the two apart by command. phoneNumber_ links them: it is set when a code
 * is requested, checked before the second request and stored as verified on success. The
 * count-down starts with the tap, not with the server's reply, and keeps the phone field and the
 * verify button locked while it runs. Success ends by telling the delegate and popping the page.
 */
#include "taxi/forms/taxi_login_view_controller.hpp"

#include <cmath>
#include <regex>

#include "core/gv_connection_pool.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "taxi/forms/gv_taxi_provisions_view.hpp"
#include "taxi/forms/taxi_forms_environment.hpp"
#include "taxi/forms/taxi_history_manager.hpp"
#include "taxi/forms/taxi_settings_manager.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

namespace {

const Color kVerifyTitleColor = Color::rgb255(46, 123, 228);
const Color kDisabledTitleColor = Color::rgba(0.6, 0.6, 0.6);
const Color kGreyText = Color::rgba(0.6, 0.6, 0.6);

// The left cap is half the width, cut to a whole number, so the rounded ends keep their shape and
// only the middle stretches: an image 21 wide gets a cap of 10. A missing image gives null.
std::shared_ptr<const Image> stretchedHorizontally(std::string_view name) {
  auto image = imageNamed(name);
  return image ? image->stretchableImage(static_cast<int>(image->size().width / 2), 0) : nullptr;
}

}  // namespace

TaxiLoginViewController::TaxiLoginViewController() : ViewController("TaxiLoginViewController") {
  provisionsOkObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVTaxiProvisionsOkNotification, [this](const Notification& notification) {
        // Only the terms this page opened give the focus back.
        const auto* observer = std::any_cast<const void*>(&notification.object);
        // The pointer form of any_cast gives null unless the object is stored as exactly a const
        // void*, so notifications with any other kind of object are ignored.
        if (observer && *observer == static_cast<const void*>(this)) setTextFieldFirstResponder();
      });
}

// The timer's block holds only a weak pointer to the page, so without this the repeating timer
// would go on firing with nothing to do.
TaxiLoginViewController::~TaxiLoginViewController() { stopButtonTimer(); }

void TaxiLoginViewController::viewDidLoad() {
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(240, 240, 240));
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  // The control handlers capture a weak pointer, because the page owns the controls and a strong
  // one would form a cycle that keeps the page alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  const auto self = [weak] { return std::static_pointer_cast<TaxiLoginViewController>(weak.lock()); };
  navigationBar_->setBackBarButtonItem("返回", this, [self](Control&, const Event*) {
    if (auto s = self()) s->handleCancelButton();
  });
  navigationBar_->setTitle("手机验证");

  // Adds the white background before the text field, so that the text lies on top of it.
  const auto field = [&](const char* placeholder, std::shared_ptr<ImageView>& background) {
    background = std::make_shared<ImageView>(Rect());
    background->setBackgroundColor(Color::whiteColor());
    background->layer().setCornerRadius(4);
    root.addSubview(background);
    auto text = std::make_shared<TextField>(Rect());
    text->setPlaceholder(placeholder);
    text->setFont(Font::systemFont(16));
    text->setKeyboardType(KeyboardTypePhonePad);
    root.addSubview(text);
    return text;
  };
  phoneField_ = field("请输入手机号码", phoneBg_);
  codeField_ = field("短信验证码", codeBg_);
  phoneField_->addTarget(this, ControlEventEditingChanged, [self](Control&, const Event*) {
    if (auto s = self()) s->phoneNumberTextFieldDidChanged();
  });
  codeField_->addTarget(this, ControlEventEditingChanged, [self](Control&, const Event*) {
    if (auto s = self()) s->verifyCodeTextFieldDidChanged();
  });

  verifyButton_ = std::make_shared<Button>(Rect());
  verifyButton_->setBackgroundImage(stretchedHorizontally("taxi_verify_button.png"), ControlStateNormal);
  verifyButton_->setTitle(std::string("获取验证码"), ControlStateNormal);
  verifyButton_->setTitleColor(kVerifyTitleColor, ControlStateNormal);
  verifyButton_->setTitleColor(kDisabledTitleColor, ControlStateDisabled);
  verifyButton_->titleLabel().setFont(Font::systemFont(14));
  verifyButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->hancleVerifyCodeButton();
  });
  root.addSubview(verifyButton_);

  loginButton_ = std::make_shared<Button>(Rect());
  loginButton_->setBackgroundImage(stretchedHorizontally("taxi_settings_button.png"), ControlStateNormal);
  loginButton_->setTitle(std::string("验证"), ControlStateNormal);
  loginButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
  loginButton_->setTitleColor(Color::rgba(1, 1, 1, 0.5), ControlStateDisabled);
  loginButton_->titleLabel().setFont(Font::systemFont(18));
  loginButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleLoginButton();
  });
  root.addSubview(loginButton_);

  provisionsButton_ = std::make_shared<Button>(Rect());
  provisionsButton_->setTitle(std::string("服务条款"), ControlStateNormal);
  provisionsButton_->setTitleColor(kVerifyTitleColor, ControlStateNormal);
  provisionsButton_->titleLabel().setFont(Font::systemFont(13));
  provisionsButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto s = self()) s->handleProvisionsButton();
  });
  root.addSubview(provisionsButton_);

  if (!originPhoneNum_.empty()) phoneField_->setText(originPhoneNum_);
  // There is no code to type yet; hancleVerifyCodeButton enables this field when one is requested,
  // and it stays enabled from then on.
  codeField_->setEnabled(false);
  phoneField_->becomeFirstResponder();
  // Has to follow the prefilled number above, since the verify button's state is read from the
  // field's text.
  updateButtonState();
  // Gives every control a first frame. The landscape layout relies on it for the size of the terms
  // button; viewWillAppear then lays out for the real orientation.
  layoutViewForOrientation(InterfaceOrientationPortrait);
}

void TaxiLoginViewController::viewWillAppear(bool) {
  layoutViewForOrientation(Application::sharedApplication().statusBarOrientation());
}

void TaxiLoginViewController::viewDidAppear(bool) { setTextFieldFirstResponder(); }

void TaxiLoginViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double) {
  layoutViewForOrientation(orientation);
}

void TaxiLoginViewController::layoutViewForOrientation(int orientation) {
  if (!isViewLoaded()) return;
  const bool portrait = orientation == 1 || orientation == 2;
  if (portrait) {
    phoneBg_->setFrame(Rect(8, 62, 304, 40));
    phoneField_->setFrame(Rect(20, 62, 292, 40));
    codeBg_->setFrame(Rect(8, 112, 212, 40));
    codeField_->setFrame(Rect(20, 112, 200, 40));
    verifyButton_->setFrame(Rect(228, 112, 84, 40));
    loginButton_->setFrame(Rect(6, 162, 308, 48));
    provisionsButton_->setFrame(Rect(128, 218, 65, 17));
  } else {
    phoneBg_->setFrame(Rect(8, 57, 160, 38));
    phoneField_->setFrame(Rect(20, 57, 148, 38));
    codeBg_->setFrame(Rect(178, 57, 160, 38));
    codeField_->setFrame(Rect(194, 57, 148, 38));
    verifyButton_->setFrame(Rect(368, 55, 84, 40));
    loginButton_->setFrame(Rect(6, 95, 336, 40));
    // Only the centre is set here, so the button keeps the 65 by 17 size of the portrait layout.
    // The verify button's centre is x = 368 + 42 = 410 and the login button's is y = 95 + 20 =
    // 115, which puts it at (410, 115).
    provisionsButton_->setCenter(Point{verifyButton_->center().x, loginButton_->center().y});
  }
  // Only terms on show are resized; handleProvisionsButton sets the frame again each time it opens
  // them.
  if (provisionsView_ && provisionsView_->superview()) provisionsView_->setFrame(view()->bounds());
}

bool TaxiLoginViewController::isPhoneNumberValid(const std::optional<std::string>& text) {
  // One lead, which is a plus sign, "00" or a single digit, then 10 to 14 digits. A plain 11-digit
  // number passes as one digit and ten more, and with "+86" in front as the plus and 13 digits.
  // Ten digits alone fail, as do spaces and dashes.
  static const std::regex pattern("^((\\+)|(00)|([0-9]))[0-9]{10,14}$");
  return text && !text->empty() && std::regex_match(*text, pattern);
}

bool TaxiLoginViewController::isVerifyCodeValid(const std::optional<std::string>& text) {
  return text && !text->empty();
}

void TaxiLoginViewController::updateButtonState() {
  verifyButton_->setEnabled(!phoneField_->text().empty());
  loginButton_->setEnabled(!phoneField_->text().empty() && !codeField_->text().empty());
}

void TaxiLoginViewController::phoneNumberTextFieldDidChanged() { updateButtonState(); }

// Leaves the verify button alone on purpose: the code is typed while the count-down runs, and
// updateButtonState would enable that button again too early.
void TaxiLoginViewController::verifyCodeTextFieldDidChanged() {
  loginButton_->setEnabled(!phoneField_->text().empty() && !codeField_->text().empty());
}

void TaxiLoginViewController::setTextFieldFirstResponder() {
  if (!isViewLoaded()) return;
  if (!phoneField_->text().empty() && codeField_->isEnabled()) {
    codeField_->becomeFirstResponder();
  } else {
    phoneField_->becomeFirstResponder();
  }
}

void TaxiLoginViewController::setPhoneNumberTextField(const std::string& number) {
  // Before the view is loaded there is no field and the number is dropped; an empty number keeps
  // the text as it is.
  if (!number.empty() && phoneField_) phoneField_->setText(number);
}

void TaxiLoginViewController::enablePhoneField(bool enabled) {
  phoneField_->setEnabled(enabled);
  phoneField_->setTextColor(enabled ? Color::black() : kGreyText);
}

// Sets both states because the count-down writes its seconds into the disabled title, which would
// otherwise show up again the next time the button is disabled.
void TaxiLoginViewController::setVerifyButtonTitle(const std::string& title) {
  verifyButton_->setTitle(title, ControlStateDisabled);
  verifyButton_->setTitle(title, ControlStateNormal);
}

void TaxiLoginViewController::toast(const std::string& text) {
  lastToast_ = text;
  GVToastView::toastViewWithText(text)->showInView(*view(), kToastSeconds);
}

void TaxiLoginViewController::send(int command, std::optional<Data> body) {
  // Without a body nothing is queued, so neither connection callback will follow.
  if (!body) return;
  auto self = std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this());
  auto item = GVConnectionItem::itemWithCmd(command, TaxiFormsEnvironment::current().taxiServiceURL(), self, {});
  item->setDataHttpPost(std::move(body));
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void TaxiLoginViewController::hancleVerifyCodeButton() {
  const std::string number = phoneField_->text();
  if (!isPhoneNumberValid(number)) {
    toast("请输入有效的手机号码");
    return;
  }
  if (number == TaxiFormsEnvironment::current().settings().strVerifiedPhoneNum()) {
    toast("此号码已绑定，不用再次验证");
    return;
  }
  // Remembers which number the code belongs to; handleLoginButton refuses any other number, and
  // the verified number is taken from here.
  phoneNumber_ = number;
  tick_ = kCountDownSeconds;
  // The button is about to be disabled and shows this title until the first tick replaces it.
  verifyButton_->setTitle(stringWithFormat("%d秒", {kCountDownSeconds}), ControlStateDisabled);
  verifyButton_->setEnabled(false);
  enablePhoneField(false);
  codeField_->setEnabled(true);
  startButtonTimer();
  requester_.cancelAll();
  send(kUserLoginCommand, TaxiProtocolEngine::getTaxiUserLoginRequestData(number));
}

void TaxiLoginViewController::startButtonTimer() {
  // A second request may come while the previous timer still runs, as after a failed one; two
  // timers would both drive the button.
  stopButtonTimer();
  startTime_ = Clock::current()->wallTime();
  std::weak_ptr<ViewController> weak = weak_from_this();
  timer_ = Timer::scheduledTimer(kTickSeconds, true, [weak](Timer&) {
    if (auto s = std::static_pointer_cast<TaxiLoginViewController>(weak.lock())) s->handleTimerEvent();
  });
}

void TaxiLoginViewController::stopButtonTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void TaxiLoginViewController::handleTimerEvent() {
  // Worked out from the start time instead of counting ticks, so late or skipped ticks do not
  // lengthen the wait. With a count of 60, 12.3 seconds in leaves 47.7 and shows 47; the count
  // ends once less than one full second is left.
  tick_ = static_cast<int>(std::trunc(kCountDownSeconds - (Clock::current()->wallTime() - startTime_)));
  if (tick_ >= 1) {
    verifyButton_->setTitle(stringWithFormat("%d秒", {tick_}), ControlStateDisabled);
    return;
  }
  enablePhoneField(true);
  stopButtonTimer();
  verifyButton_->setEnabled(true);
  setVerifyButtonTitle("重新发送");
}

void TaxiLoginViewController::handleLoginButton() {
  const std::string number = phoneField_->text();
  if (!isPhoneNumberValid(number)) {
    toast("请输入有效的手机号码");
    return;
  }
  if (!isVerifyCodeValid(codeField_->text())) {
    toast("请输入有效的验证码");
    return;
  }
  // A number edited after the code was requested, or one for which no code was requested, does not
  // match and sends nothing.
  if (phoneNumber_ && *phoneNumber_ == number) {
    // Stays disabled until the reply or the failure arrives, so a second tap cannot send the code
    // twice.
    loginButton_->setEnabled(false);
    requester_.cancelAll();
    send(kVerifyUserCommand, TaxiProtocolEngine::getTaxiVerifyUserRequestData(number, codeField_->text()));
    return;
  }
  toast("验证失败，请重试");
}

// Returns 0 on success, the server's error number otherwise, and -1 when the reply has no numeric
// iErrNo.
int TaxiLoginViewController::handleUserLoginResponse(ByteView reply) {
  const TaxiResult result = TaxiProtocolEngine::parseTaxiUserLoginResponse(reply);
  if (!result["iErrNo"].isNumber()) return -1;
  const int error = result.iErrNo();
  if (error != 0) return error;  // the count-down goes on; nothing is said
  codeField_->becomeFirstResponder();
  toast("已发送验证码短信");
  return 0;
}

int TaxiLoginViewController::handleVerifyUserResponse(ByteView reply) {
  // The count-down ends before the reply is parsed, so the user can change the number or ask for a
  // new code whatever the server answered.
  enablePhoneField(true);
  stopButtonTimer();
  setVerifyButtonTitle("获取验证码");
  verifyButton_->setEnabled(true);
  const TaxiResult result = TaxiProtocolEngine::parseTaxiVerifyUserResponse(reply);
  if (!result["iErrNo"].isNumber()) return -1;
  const int error = result.iErrNo();
  if (error != 0) {
    toast("验证失败，请重试");
    return error;
  }
  toast("手机号码验证成功");
  // Not the field's text, which can be edited while the reply is on its way once the count-down
  // has run out.
  const std::string number = phoneNumber_.value_or(std::string());
  TaxiFormsEnvironment& env = TaxiFormsEnvironment::current();
  env.settings().setVerified(number);
  // A new number's orders are not the old number's: the history is fetched again.
  env.history().clear();
  UserDefaults::standard().setBool(KKeyTaxiSettingsIsHistoryRecRequested, false);
  // Told last, after the settings, the history and the request flag are up to date, so the
  // delegate already finds the new number's state.
  if (auto delegate = delegate_.lock()) delegate->phoneNumberVerified(number);
  setPhoneNumberTextField(number);
  codeField_->setText("");
  return 0;
}

void TaxiLoginViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  // Popping can release the navigation stack's hold on this page; this pointer keeps it alive
  // until the method returns.
  auto keep = shared_from_this();
  if (item->cmd() == kVerifyUserCommand) {
    loginButton_->setEnabled(true);
    // Any result but 0 leaves the page open for another try.
    if (handleVerifyUserResponse(item->responseData()) == 0) {
      if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(false);
    }
  } else if (item->cmd() == kUserLoginCommand) {
    handleUserLoginResponse(item->responseData());
  }
}

void TaxiLoginViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                             const platform::Error&) {
  setTextFieldFirstResponder();
  failureAlert_ = std::make_shared<AlertView>(
      "", TaxiNetworkAlert::message(TaxiFormsEnvironment::current().isNetworkUnreachable()),
      std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
  failureAlert_->show();
  if (item->cmd() == kVerifyUserCommand) {
    loginButton_->setEnabled(true);
  } else if (item->cmd() == kUserLoginCommand) {
    // The count-down keeps running and later offers "重新发送".
    enablePhoneField(true);
    // The timer still running writes only the disabled title, so the enabled button shows its
    // normal one. Another tap restarts the count through startButtonTimer.
    verifyButton_->setEnabled(true);
  }
}

void TaxiLoginViewController::handleCancelButton() {
  auto keep = shared_from_this();
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void TaxiLoginViewController::handleProvisionsButton() {
  View& root = *view();
  // Built once and reused; its scroll position is reset below so that the terms open at the top
  // each time.
  if (!provisionsView_) provisionsView_ = std::make_shared<GVTaxiProvisionsView>(root.bounds(), this);
  provisionsView_->setFrame(root.bounds());
  provisionsView_->resetContentViewOffset();
  root.addSubview(provisionsView_);
  // Gives up the focus of both fields so that the keyboard does not cover the terms; the
  // constructor's observer brings it back.
  phoneField_->resignFirstResponder();
  codeField_->resignFirstResponder();
}
