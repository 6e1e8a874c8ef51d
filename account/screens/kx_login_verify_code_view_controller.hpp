#pragma once
// KXLoginVerifyCodeViewController ("验证码"): the picture of a code that the sign-in asks for, a
// field for the typed code (8 characters at most), "确定" to send it, a button for another
// picture and "取消". Each answer shows the spinner until the next picture (or the end of the
// sign-in) comes; a missing picture shows "验证码获取失败". The login form drives it through
// its delegate. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"

class KXLoginVerifyCodeViewController;

class KXLoginVerifyCodeViewControllerDelegate {
 public:
  virtual ~KXLoginVerifyCodeViewControllerDelegate() = default;
  virtual void kxLoginVerifyCodeViewControllerDidFinishWithInput(KXLoginVerifyCodeViewController& screen,
                                                                 const std::string& code) = 0;
  virtual void kxLoginVerifyCodeViewControllerNeedsNewImage(KXLoginVerifyCodeViewController& screen) = 0;
  virtual void kxLoginVerifyCodeViewControllerDidCancel(KXLoginVerifyCodeViewController& screen) = 0;
};

class KXLoginVerifyCodeViewController : public platform::ViewController, public platform::TextFieldDelegate {
 public:
  static constexpr size_t kMaximumCodeLength = 8;
  static constexpr double kToastSeconds = 1.0;

  KXLoginVerifyCodeViewController();

  void setDelegate(std::weak_ptr<KXLoginVerifyCodeViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  // The picture as it came; nothing or bytes that are no picture count as a failed fetch.
  void setCodeImageData(const platform::Data& bytes);
  void setCodeImage(std::shared_ptr<const platform::Image> image);
  const std::shared_ptr<const platform::Image>& codeImage() const { return codeImage_; }
  // The bytes of the picture shown.
  const platform::Data& codeImageData() const { return codeImageData_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
  void handleOKButton();
  void handleExchangeButton();
  void handleBackButton();
  bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::TextRange range,
                                              const std::string& replacement) override;
  bool textFieldShouldReturn(platform::TextField& field) override;

  platform::TextField* inputField() const { return input_.get(); }
  platform::Button* exchangeButton() const { return exchange_.get(); }
  platform::ImageView* verifyCodeImageView() const { return picture_.get(); }
  platform::ActivityIndicatorView* activityIndicator() const { return spinner_.get(); }
  platform::Label* pleaseInputLabel() const { return prompt_.get(); }
  const std::string& lastToast() const { return lastToast_; }

 private:
  void layout();
  bool waiting() const { return spinner_ && !spinner_->isHidden(); }
  void showSpinner(bool shown);

  std::weak_ptr<KXLoginVerifyCodeViewControllerDelegate> delegate_;
  std::shared_ptr<const platform::Image> codeImage_;
  platform::Data codeImageData_;
  std::shared_ptr<platform::TextField> input_;
  std::shared_ptr<platform::Button> exchange_;
  std::shared_ptr<platform::ImageView> picture_;
  std::shared_ptr<platform::ActivityIndicatorView> spinner_;
  std::shared_ptr<platform::Label> prompt_;
  std::string lastToast_;
};
