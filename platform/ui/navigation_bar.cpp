/*
 * Keeps one centred title label over a background colour or an optional image. Title changes ask
 * for a layout pass and image changes for a redraw.
 */
#include "platform/ui/navigation_bar.hpp"

#include "platform/ui/label.hpp"

namespace platform {

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgb255(247, 247, 247));
  setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  titleLabel_ = std::make_shared<Label>(Rect());
  titleLabel_->setFont(Font::boldSystemFont(17));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setBackgroundColor(std::nullopt);
  addSubview(titleLabel_);
}

void NavigationBar::setTitle(const std::string& title) {
  titleLabel_->setText(title);
  setNeedsLayout();
}

const std::string& NavigationBar::title() const { return titleLabel_->text(); }

void NavigationBar::setBackgroundImage(ImageRef image) {
  backgroundImage_ = std::move(image);
  setNeedsDisplay();
}

void NavigationBar::layoutSubviews() {
  Rect b = bounds();
  // Equal 60-point margins keep the title centred on the bar: 320 wide leaves 200 for it, and
  // under 120 the width stops at 0.
  titleLabel_->setFrame(Rect(60, 0, std::max(0.0, b.width() - 120), b.height()));
}

void NavigationBar::drawRect(BitmapContext& context, const Rect&) {
  if (backgroundImage_) context.drawImage(*backgroundImage_, bounds());
}

}  // namespace platform
