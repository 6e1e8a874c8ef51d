#pragma once
// The base of the application's own pop-up panels: any content, shown centred over a dimmed view
// with a pop-in (0.1 → 1.1 → 1) and hidden with a shrink-out (0.8, fading), optionally with a
// drop shadow. Show and hide alternate: every show makes a new dimming view and a finished hide
// restores the frame the panel was made with; an interrupted hide leaves both in place.
// Main thread only.
#include <memory>

#include "platform/ui/view.hpp"

class GVAlertView : public platform::View {
 public:
  static constexpr double kAnimationSeconds = 0.2;
  static constexpr double kDimmingAlpha = 0.5;

  explicit GVAlertView(const platform::Rect& frame);

  bool isShadowShow() const { return isShadowShow_; }
  void setIsShadowShow(bool show);
  const platform::Rect& originalFrame() const { return originalFrame_; }
  void setOriginalFrame(const platform::Rect& frame) { originalFrame_ = frame; }
  platform::View* backgroundView() const { return backgroundView_.get(); }

  void showInView(platform::View& view);
  void hide();

 protected:
  // Whether the layer can draw a shadow; a panel on a layer without one only keeps the flag.
  virtual bool layerSupportsShadow() const { return true; }

 private:
  bool isShadowShow_ = false;
  platform::Rect originalFrame_;
  std::shared_ptr<platform::View> backgroundView_;
};
