/*
 * Builds the strip in loadView with an empty background view, which viewDidLoad then fills with
 * the image or, if that is absent, a translucent dark grey. Closing only detaches the view, so the
 * controller can be shown again.
 */
#include "taxi/screens/gv_notification_panel_view_controller.hpp"

#include "platform/graphics/image_library.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"

using namespace platform;

void GVNotificationPanelViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 36));
  bkImageView_ = std::make_shared<ImageView>(root->bounds());
  bkImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(bkImageView_);
  auto text = std::make_shared<Label>(Rect(10, 0, 270, 36));
  text->setText(kText);
  text->setTextColor(Color::rgb255(255, 255, 255));
  text->setBackgroundColor(Color::clear());
  root->addSubview(text);
  auto close = std::make_shared<Button>(Rect(284, 0, 36, 36));
  close->setTitle("×", ControlStateNormal);
  // The flexible left margin keeps the button at the right edge when the strip grows wider than
  // 320.
  close->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  close->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { closePanelEvent(); });
  root->addSubview(close);
  setView(root);
}

void GVNotificationPanelViewController::viewDidLoad() {
  if (auto image = imageNamedIfPresent("taxi_notification_bg.png")) {
    // The left cap is half the width, so a 40-point image keeps its ends and stretches around the
    // middle.
    bkImageView_->setImage(image->stretchableImage(static_cast<int>(image->size().width / 2), 0));
  } else {
    bkImageView_->setBackgroundColor(Color::rgb255(60, 60, 60).withAlpha(0.85));
  }
}

void GVNotificationPanelViewController::closePanelEvent() {
  if (view()->superview()) view()->removeFromSuperview();
}
