#pragma once
// A transient message panel: a short text, with or without a spinner, on a half-transparent
// rounded panel in the middle of the view it covers, until hidden or for a given time (plus one
// second). The view it is shown in keeps it while it is shown. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view.hpp"

class GVToastView : public platform::View {
 public:
  static constexpr double kCornerRadius = 10;
  static constexpr double kHorizontalPadding = 40;
  static constexpr double kVerticalPadding = 20;
  static constexpr double kTextSideMargin = 100;
  static constexpr double kIndicatorSize = 34;
  static constexpr double kIndicatorExtraHeight = 54;
  static constexpr double kIndicatorMinWidth = 74;
  static constexpr double kExtraHideSeconds = 1.0;

  explicit GVToastView(const platform::Rect& frame = platform::Rect());
  ~GVToastView() override;

  static std::shared_ptr<GVToastView> toastViewWithText(std::string_view text);
  static std::shared_ptr<GVToastView> toastViewWithIndicatorAndText(std::string_view text);

  // Hides first (so a toast shown again moves cleanly), covers `view` and lays the panel out.
  void showInView(platform::View& view);
  // The same, then hides after `delaySeconds` plus one second.
  void showInView(platform::View& view, double delaySeconds);
  // Cancels a pending timed hide and leaves the superview; harmless when not shown.
  void hide();
  void layoutView();

  // The view of the screen on top: the root navigation controller's last screen, or what it
  // presents (followed through one more presented navigation controller).
  static platform::View* topView();
  // The application's root navigation controller, set once by the application at launch.
  using FrameControllerProvider = std::function<platform::NavigationController*()>;
  static void setFrameControllerProvider(FrameControllerProvider provider);

  bool passthroughTouches() const { return passthroughTouches_; }
  void setPassthroughTouches(bool passthrough) { passthroughTouches_ = passthrough; }
  bool showIndicatorView() const { return showIndicatorView_; }
  void setShowIndicatorView(bool show) { showIndicatorView_ = show; }
  platform::View& foregroundView() { return *foregroundView_; }
  platform::ActivityIndicatorView& indicatorView() { return *indicatorView_; }
  platform::Label& textLabel() { return *textLabel_; }

  bool pointInside(platform::Point point, const platform::Event* event) const override;

 private:
  std::shared_ptr<platform::View> foregroundView_;
  std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
  std::shared_ptr<platform::Label> textLabel_;
  bool passthroughTouches_ = false;
  bool showIndicatorView_ = false;
};
