#pragma once
// KXLoginViewController ("登录"): the messenger account's number and password and the auto-login
// choice. Opening it signs the account out; the login button drives the whole chain through the
// login manager's callback slot (SDK sign-in, then the map user server and the head picture),
// shows failures as toasts ("网络故障，请稍后重试！" for network failures, else the server's text
// or "KX登录失败"; an account without a microblog gets the offer to open one, which closes the
// form whatever the answer), and tells its delegate when the chain finished or the user left. A different
// account than the last one forgets the last sync time and the cloud's places. The auto-login
// choice off keeps no sign-in for later launches. A verify picture pushes the verify screen: the
// login SDK's (the manager's state 0) or the microblog's ("GVMicroBlogVerifyViewNotification",
// the picture from the microblog session). Its answers go back to the one that asked; cancelling
// signs the account out. The screen goes when the sign-in moves on or fails.
//
// The password stays in the text field and the call to the manager; nothing else keeps it.
// Main thread only.
#include <memory>
#include <string>

#include "account/favorites/favorite_data_manager.hpp"
#include "account/login/kx_login_delegate.hpp"
#include "account/login/kx_login_manager.hpp"
#include "account/screens/kx_login_verify_code_view_controller.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class KXLoginViewController : public platform::ViewController,
                             public platform::TextFieldDelegate,
                             public KXLoginVerifyCodeViewControllerDelegate,
                             public platform::AlertViewDelegate {
 public:
  static constexpr const char* kNoAutoLoginKey = "NOAutoLogin";
  static constexpr const char* kUinKey = "uin";
  static constexpr double kToastSeconds = 0.5;

  explicit KXLoginViewController(std::shared_ptr<KXLoginManager> manager = nullptr,
                                 std::shared_ptr<FavoriteDataManager> favorites = nullptr);
  ~KXLoginViewController() override;

  void setBackButtonText(std::string text) { backButtonText_ = std::move(text); }
  void setDelegate(std::weak_ptr<KXLoginDelegate> delegate) { delegate_ = std::move(delegate); }

  void viewDidLoad() override;
  void handleLoginButton();
  void handleAutoLoginButton();
  void handleTouchWaitingView();
  void handleBackButton();
  bool doLogin();
  void loginCallBack(const platform::Data* data, const platform::Error* error);
  bool textFieldShouldReturn(platform::TextField& field) override;
  void kxLoginVerifyCodeViewControllerDidFinishWithInput(KXLoginVerifyCodeViewController& screen,
                                                         const std::string& code) override;
  void kxLoginVerifyCodeViewControllerNeedsNewImage(KXLoginVerifyCodeViewController& screen) override;
  void kxLoginVerifyCodeViewControllerDidCancel(KXLoginVerifyCodeViewController& screen) override;
  // The offer to open a microblog account: "确定" opens the microblog's site; either answer closes the form.
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  platform::TextField* textFieldAccount() const { return account_.get(); }
  platform::TextField* textFieldPassword() const { return password_.get(); }
  platform::Button* buttonAutoLogin() const { return autoLogin_.get(); }
  platform::Button* loginButton() const { return login_.get(); }
  platform::View* waitingView() const { return waiting_.get(); }
  bool isLoginFinished() const { return isLoginFinished_; }
  const std::string& lastToast() const { return lastToast_; }
  KXLoginVerifyCodeViewController* verifyCodeViewController() const { return verify_.get(); }
  platform::AlertView* alertView() const { return alertView_.get(); }

 private:
  void loginFailed(const platform::Error* error);
  void loginFinished();
  // The account has no microblog: the offer to open one, unless the opener wants the account alone.
  void offerMicroBlogAccount();
  void registerCallBack();
  void toast(const std::string& text);
  void close();
  void showVerifyPicture(const platform::Data* picture);
  // The microblog asks for a verify code: its picture, or "验证码获取失败" without one.
  void handleShowAuthView();
  // The verify screen answers the SDK while the SDK signs in (state 0), else the microblog.
  bool answersSdk() const { return manager_->stateLogin() == 0; }
  // Pops the verify screen (when it is on top) and forgets it.
  void dropVerifyScreen(bool animated);

  std::shared_ptr<KXLoginManager> manager_;
  std::shared_ptr<FavoriteDataManager> favorites_;
  std::string backButtonText_ = "返回";
  std::weak_ptr<KXLoginDelegate> delegate_;
  std::shared_ptr<platform::TextField> account_, password_;
  std::shared_ptr<platform::Button> autoLogin_, login_;
  std::shared_ptr<platform::View> waiting_;
  std::shared_ptr<KXLoginVerifyCodeViewController> verify_;
  std::shared_ptr<platform::AlertView> alertView_;
  GVNavigationBar* navigationBar_ = nullptr;
  bool automatic_ = true;
  uint64_t uin_ = 0;
  bool isLoginFinished_ = false;
  std::string lastToast_;
  platform::ObserverToken microBlogVerify_;
};
