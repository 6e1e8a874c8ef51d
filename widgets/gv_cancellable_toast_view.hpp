#pragma once
// A loading panel of fixed size (248 × 64) with a spinner, a text and a cancel button that tells
// the delegate; the toast stays until its owner hides it. It covers the view it is shown in, the
// panel centred by its flexible margins. Main thread only.
#include <memory>
#include <string_view>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

class GVCancellableToastView;

class GVCancellableToastViewDelegate {
 public:
  virtual ~GVCancellableToastViewDelegate() = default;
  virtual void toastViewDidClickCancelButton(GVCancellableToastView& toast) = 0;
};

class GVCancellableToastView : public platform::View {
 public:
  static constexpr double kPanelWidth = 248;
  static constexpr double kPanelHeight = 64;

  explicit GVCancellableToastView(const platform::Rect& frame = platform::Rect());
  ~GVCancellableToastView() override;

  static std::shared_ptr<GVCancellableToastView> toastViewWithText(std::string_view text,
                                                                   std::weak_ptr<GVCancellableToastViewDelegate> delegate);

  void showInView(platform::View& view);
  void hide();
  // Centres the panel once; later size changes keep it centred through its flexible margins.
  void layoutView();
  void handleCancelButton();

  std::shared_ptr<GVCancellableToastViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GVCancellableToastViewDelegate> delegate) { delegate_ = std::move(delegate); }
  platform::View& foregroundView() { return *foregroundView_; }
  platform::Label& textLabel() { return *textLabel_; }
  platform::Button& cancelButton() { return *cancelButton_; }
  platform::ActivityIndicatorView& indicatorView() { return *indicatorView_; }

 private:
  std::weak_ptr<GVCancellableToastViewDelegate> delegate_;
  std::shared_ptr<platform::View> foregroundView_;
  std::shared_ptr<platform::Button> cancelButton_;
  std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
  std::shared_ptr<platform::Label> textLabel_;
};
