#pragma once
// The head-picture screen: the picture under a 320-point square between two dark bands, moved and
// zoomed by the user; "选取" cuts the square's inside out of the picture (exact pixels, redrawn at
// 640 × 640 when larger) and hands it to the delegate, which uploads it; the answer comes back
// through setViewControllerResponse and shows as a short notice: "设置成功" closes the screen
// (through the delegate's didCancelled) when the notice ends, an error leaves it open with "重试".
// Without a network the cut is not made and the notice says so. "取消" and a memory warning close.
//
// Main thread only. The delegate is not owned; it clears itself when it goes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "openplatform/http/api_response.hpp"
#include "openplatform/uikit/ui_notify_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/foundation/value.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/bar_button_item.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/toolbar.hpp"
#include "platform/ui/view_controller.hpp"

class SetHeadImageViewController;
class DestRectView;

class setHeadImageDelegate {
 public:
  virtual ~setHeadImageDelegate() = default;
  // The upload's request number, -1 when nothing was sent; nothing: the delegate does not answer.
  virtual std::optional<int> didFinishedSetUserLocalPic(SetHeadImageViewController& screen, platform::ImageRef image,
                                                        const std::string& fileName) {
    return std::nullopt;
  }
  // The screen is done and can be closed; false: the delegate does not answer.
  virtual bool didCancelled(int seq) { return false; }
};

// What the kits pass on to the screen they show.
class PZUiViewControllerPro {
 public:
  virtual ~PZUiViewControllerPro() = default;
  virtual bool setViewControllerData(const platform::Value& data) = 0;
  virtual bool setViewControllerResponse(const std::optional<APIResponse>& response) = 0;
};

class SetHeadImageViewController : public platform::ViewController,
                                   public platform::ScrollViewDelegate,
                                   public PZUiViewControllerPro {
 public:
  static constexpr std::string_view kNetworkNotice = "网络有问题，检查一下网络再重试:)";
  static constexpr std::string_view kRefusedNotice = "设置出错了，请重新登录再尝试下呢:)";
  static constexpr std::string_view kSuccessNotice = "设置成功";

  SetHeadImageViewController();
  ~SetHeadImageViewController() override;

  // Cuts `rect` (picture pixels, made whole and kept inside the picture) out of the picture,
  // pixel for pixel; larger than 640 on a side, redrawn at 640 × 640.
  static platform::ImageRef cutOut(const platform::Image& picture, const platform::Rect& rect);

  void setImage(platform::ImageRef image);
  const platform::ImageRef& image() const { return image_; }
  void setNick(const std::optional<std::string>& nick);
  const std::string& nick() const { return nick_; }
  void setFileName(std::string fileName) { fileName_ = std::move(fileName); }
  const std::string& fileName() const { return fileName_; }
  void setDelegate(setHeadImageDelegate* delegate) { delegate_ = delegate; }
  void setAppId(std::string appId) { appId_ = std::move(appId); }
  const std::string& appId() const { return appId_; }

  // PZUiViewControllerPro.
  bool setViewControllerData(const platform::Value& data) override;
  bool setViewControllerResponse(const std::optional<APIResponse>& response) override;

  void selectBtnClick();
  void cancelBtnClick();
  // The application became active again.
  void onClickApp();

  // For the tests and the session.
  platform::ScrollView* scrollView() const { return scrollView_.get(); }
  platform::BarButtonItem* selectButton() const { return selectBtn_.get(); }
  platform::BarButtonItem* cancelButton() const { return cancelBtn_.get(); }
  platform::Label* nickLabel() const { return nickLabel_.get(); }
  platform::ImageView* iconView() const { return kxImage_.get(); }
  UINotifyView* notifyView() const { return notify_.get(); }
  platform::ActivityIndicatorView* activityView() const { return activityView_.get(); }
  bool isSetUserPic() const { return isSetUserPic_; }
  int seq() const { return seq_; }
  double bandHeight() const { return band_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override {
    return o == platform::InterfaceOrientationPortrait;
  }
  unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskPortrait; }

  // ScrollViewDelegate.
  platform::View* viewForZoomingInScrollView(platform::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;

 private:
  void resetImage();
  void onTimer();
  void showNotify(platform::ImageRef image, std::string_view text);
  void removeNotifyView();
  void startSpinner();
  void stopSpinner();
  void report(const char* action);
  void reportWithTime(const char* action, double seconds);
  void retryButton();

  std::string nick_;
  setHeadImageDelegate* delegate_ = nullptr;
  std::string fileName_;
  std::string appId_;
  std::shared_ptr<platform::ActivityIndicatorView> activityView_;
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::ImageView> headImage_;
  std::shared_ptr<platform::View> topView_, bottomView_;
  std::shared_ptr<DestRectView> destRectView_;
  std::shared_ptr<platform::Toolbar> toolbar_;
  std::shared_ptr<platform::BarButtonItem> cancelBtn_, selectBtn_;
  std::shared_ptr<platform::Label> lable_;
  std::shared_ptr<platform::Label> nickLabel_;
  std::shared_ptr<platform::ImageView> kxImage_;
  platform::ImageRef image_;
  std::shared_ptr<UINotifyView> notify_;
  std::shared_ptr<platform::Timer> notifyTimer_;
  bool isCancelled_ = false;
  bool isSetUserPic_ = false;
  bool lastControllerStatusBarHidden_ = false;
  int seq_ = -1;
  double enterTime_ = 0;
  double clickTime_ = 0;
  double band_ = 0;
  platform::ObserverToken activeObserver_;
};
