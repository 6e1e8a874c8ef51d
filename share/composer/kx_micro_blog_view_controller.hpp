#pragma once
// KXMicroBlogViewController: the older full-screen composer of a microblog post with a picture,
// which the about page (recommending the application) and the location-share meet card open.
// The opener wraps it in a navigation controller whose bar is hidden (the microblog manager
// pushes its login form there) and presents that. Its own bar has "取消" and "发送" and the title
// (default "分享到Corvath微博"); it sends the text (with " " and the link when one is set) and
// the picture through the microblog manager, with a sending toast and a time-out (30 s, 60 s on
// a cellular network). It has no character counter; the return key sends. A success closes it and shows "分享成功"
// 0.8 s later on whatever screen is on top; a failure leaves it open (alerts as the share
// composer's).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "share/microblog/micro_blog_delegate.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

class KXMicroBlogManager;

class KXMicroBlogViewControllerDelegate {
 public:
  virtual ~KXMicroBlogViewControllerDelegate() = default;
  virtual void handleBack() {}
};

class KXMicroBlogViewController : public platform::ViewController,
                                  public platform::TextViewDelegate,
                                  public platform::AlertViewDelegate,
                                  public MicroBlogDelegate {
 public:
  static constexpr double kToastSeconds = 1.0;
  static constexpr double kSuccessToastDelaySeconds = 0.8;

  explicit KXMicroBlogViewController(std::shared_ptr<KXMicroBlogManager> microBlog = nullptr);
  ~KXMicroBlogViewController() override;

  // Wraps a composer in the navigation controller with a hidden bar that openers present.
  static std::shared_ptr<platform::NavigationController> wrapped(std::shared_ptr<KXMicroBlogViewController> composer);

  void setContent(std::string text, std::shared_ptr<const platform::Image> image);
  void changeFrameOfImageView(const platform::Rect& rect) { rectImgView_ = rect; }
  void setUrl(std::string url) { url_ = std::move(url); }
  void setDelegate(std::weak_ptr<KXMicroBlogViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  void setUin(uint32_t uin) { uin_ = uin; }
  uint32_t uin() const { return uin_; }

  void viewDidLoad() override;
  // The screen turns as the application's orientation policy allows.
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  // The return key: nothing with an empty text, else the post goes (Done).
  bool textFieldShouldReturn();
  bool textViewShouldChangeTextInRange(platform::TextView& textView, platform::TextRange range,
                                       const std::string& replacement) override;
  void Done();
  void handleBackButton();
  void handleOKButton();
  void doSendBegin();
  void doSendFinish();
  void doTimeOut();
  void doSendSuccess();
  bool isSending() const { return toastView_ != nullptr; }

  void microBlogDidBegin() override { doSendBegin(); }
  void microBlogDidFinished() override;
  void microBlogDidFailWithError(const std::optional<platform::Error>& error) override;
  void microBlogDidCancel() override;
  platform::NavigationController* microBlogNavigationController() override { return navigationController(); }
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  platform::TextView* textField() const { return textfield_.get(); }
  platform::ImageView* imageView() const { return imageView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  platform::AlertView* alertView() const { return alertView_.get(); }

 private:
  KXMicroBlogManager& microBlog();
  void callHandleBack();

  std::shared_ptr<KXMicroBlogManager> microBlog_;
  std::string text_, url_;
  std::shared_ptr<const platform::Image> image_;
  platform::Rect rectImgView_{28, 176, 264, 264};
  std::weak_ptr<KXMicroBlogViewControllerDelegate> delegate_;
  uint32_t uin_ = 0;
  std::shared_ptr<platform::TextView> textfield_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::shared_ptr<platform::View> waitingView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<GVToastView> toastView_;
  std::shared_ptr<platform::AlertView> alertView_;
  char timeoutKey_ = 0;
};
