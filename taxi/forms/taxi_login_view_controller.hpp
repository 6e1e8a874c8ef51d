#pragma once
// TaxiLoginViewController ("手机验证"): verifies the phone number taxi orders go out with. The
// user types the number, asks for an SMS code (CMD_USER_LOGIN, connection 244), types the code
// and sends it back (CMD_VERIFY_USER, 245). While a code is on its way the number cannot change
// and the code button counts down 60 s ("%d秒", then "重新发送"). A verification stores the number
// (TaxiSettingsManager), empties the local order history, marks the server history as not yet
// asked, tells the delegate and pops the page. Refusals are toasts of one second; failures in the
// pool an alert. The terms ("服务条款") open over the page.
//
// The caller keeps the page and pushes it again later; the fields keep their content.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "taxi/forms/gv_taxi_login_delegate.hpp"

class GVNavigationBar;
class GVTaxiProvisionsView;

class TaxiLoginViewController : public platform::ViewController, public GVConnectionItemDelegate {
 public:
  static constexpr int kUserLoginCommand = 244;
  static constexpr int kVerifyUserCommand = 245;
  static constexpr int kCountDownSeconds = 60;
  static constexpr double kTickSeconds = 0.1;
  static constexpr double kToastSeconds = 1.0;

  TaxiLoginViewController();
  ~TaxiLoginViewController() override;

  void setOriginPhoneNum(std::string number) { originPhoneNum_ = std::move(number); }
  const std::string& originPhoneNum() const { return originPhoneNum_; }
  void setTaxiLoginDelegate(std::weak_ptr<GVTaxiLoginDelegate> delegate) { delegate_ = std::move(delegate); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation orientation, double seconds) override;

  // Actions.
  void handleCancelButton();
  void hancleVerifyCodeButton();
  void handleLoginButton();
  void handleProvisionsButton();
  void phoneNumberTextFieldDidChanged();
  void verifyCodeTextFieldDidChanged();
  void handleTimerEvent();

  static bool isPhoneNumberValid(const std::optional<std::string>& text);
  static bool isVerifyCodeValid(const std::optional<std::string>& text);
  void updateButtonState();
  void setTextFieldFirstResponder();
  void setPhoneNumberTextField(const std::string& number);
  void startButtonTimer();
  void stopButtonTimer();
  // The reply's iErrNo, or -1 when it has none.
  int handleUserLoginResponse(platform::ByteView reply);
  int handleVerifyUserResponse(platform::ByteView reply);
  void layoutViewForOrientation(int orientation);

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

  // Outlets and state, for the screens that hold the page and for tests.
  platform::TextField* textFieldPhoneNum() const { return phoneField_.get(); }
  platform::TextField* textFieldVerifyCode() const { return codeField_.get(); }
  platform::ImageView* phoneNumBg() const { return phoneBg_.get(); }
  platform::ImageView* verifyCodeBg() const { return codeBg_.get(); }
  platform::Button* verifyCodeButton() const { return verifyButton_.get(); }
  platform::Button* loginButton() const { return loginButton_.get(); }
  platform::Button* provisionsButton() const { return provisionsButton_.get(); }
  GVTaxiProvisionsView* provisionsView() const { return provisionsView_.get(); }
  platform::AlertView* failureAlert() const { return failureAlert_.get(); }
  const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
  int tick() const { return tick_; }
  bool isCountingDown() const { return timer_ != nullptr; }
  const std::string& lastToast() const { return lastToast_; }

 private:
  void toast(const std::string& text);
  void send(int command, std::optional<platform::Data> body);
  void enablePhoneField(bool enabled);
  void setVerifyButtonTitle(const std::string& title);

  std::string originPhoneNum_;
  std::weak_ptr<GVTaxiLoginDelegate> delegate_;
  std::shared_ptr<platform::TextField> phoneField_, codeField_;
  std::shared_ptr<platform::ImageView> phoneBg_, codeBg_;
  std::shared_ptr<platform::Button> verifyButton_, loginButton_, provisionsButton_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<GVTaxiProvisionsView> provisionsView_;
  std::shared_ptr<platform::AlertView> failureAlert_;
  std::optional<std::string> phoneNumber_;
  int tick_ = 0;
  double startTime_ = 0;
  std::shared_ptr<platform::Timer> timer_;
  std::string lastToast_;
  GVScopedRequester requester_{this};
  platform::ObserverToken provisionsOkObserver_;
};
