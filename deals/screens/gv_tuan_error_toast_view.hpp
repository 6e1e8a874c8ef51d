#pragma once
// GVTuanErrorToastView: the short message of the group-buy pages: a dark full-width panel with
// white text (and optionally a spinner) that slides down from under a bar of the page, stays for
// a while, slides back and goes. It is a scroll view whose top content inset moves the panel.
// With passthroughTouches, touches outside the panel reach the views beneath.
//
// Created per message; the view it is shown in keeps it. Main thread only: the slide-up and the
// removal are delayed performs on the main run loop, cancelled by hide().
#include <memory>
#include <string>

#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/scroll_view.hpp"

class GVTuanErrorToastView : public platform::ScrollView {
 public:
  static constexpr double kSlideSeconds = 0.8;
  static constexpr double kSlideInset = 34;
  static constexpr double kPanelTop = 45;

  static std::shared_ptr<GVTuanErrorToastView> toastViewWithText(std::string text);
  static std::shared_ptr<GVTuanErrorToastView> toastViewWithIndicatorAndText(std::string text);

  GVTuanErrorToastView();
  ~GVTuanErrorToastView() override;

  // Hides a showing toast first, takes the view's bounds and goes in just below the subview.
  void showInView(platform::View& view, platform::View* belowSubview);
  // Then slides down, slides up after the delay and goes one second later.
  void showInView(platform::View& view, platform::View* belowSubview, double hideAfterDelaySeconds);
  void hide();
  void hideAnimation();
  // The view of the top-most screen: the root navigation's last screen, or what it presents (the
  // last screen of a presented navigation), followed once more; null without a window.
  static platform::View* topView();

  bool pointInside(platform::Point point, const platform::Event* event) const override;

  platform::View& foregroundView() const { return *foregroundView_; }
  platform::Label& textLabel() const { return *textLabel_; }
  platform::ActivityIndicatorView& indicatorView() const { return *indicatorView_; }
  bool showIndicatorView() const { return showIndicatorView_; }
  void setShowIndicatorView(bool show) { showIndicatorView_ = show; }
  bool passthroughTouches() const { return passthroughTouches_; }
  void setPassthroughTouches(bool passthrough) { passthroughTouches_ = passthrough; }

 private:
  void layoutView();

  std::shared_ptr<platform::View> foregroundView_;
  std::shared_ptr<platform::Label> textLabel_;
  std::shared_ptr<platform::ActivityIndicatorView> indicatorView_;
  bool showIndicatorView_ = false;
  bool passthroughTouches_ = false;
};
