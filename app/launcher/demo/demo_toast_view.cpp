/*
 * Sizes a panel to its message, places it in a host view and schedules its own removal. showInView
 * may be called again while the panel is up: it drops the pending hide, so the new message gets
 * its own full time. The delayed step fades the panel, and the end of the fade removes it from the
 * host.
 */
#include "app/launcher/demo/demo_toast_view.hpp"

#include <algorithm>

#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

using namespace platform;

namespace {
constexpr double kPadding = 14;
constexpr double kMaximumWidth = 240;
}  // namespace

DemoToastView::DemoToastView() {
  setBackgroundColor(Color::white(0.1, 0.85));
  layer().setCornerRadius(8);
  setUserInteractionEnabled(false);
  label_ = std::make_shared<Label>();
  label_->setFont(Font::boldSystemFont(15));
  label_->setTextColor(Color::whiteColor());
  label_->setTextAlignment(TextAlignment::Center);
  label_->setNumberOfLines(0);
  addSubview(label_);
}

DemoToastView::~DemoToastView() { RunLoop::main().cancelPerforms(this); }

void DemoToastView::showInView(View& host, const std::string& message, double seconds) {
  RunLoop::main().cancelPerforms(this);
  label_->setText(message);
  // Text wraps at 240 - 28 = 212 points. A text of 100 by 18 gives a panel of 128 by 46.
  const Size text = sizeOfText(message, *label_->font(), Size{kMaximumWidth - 2 * kPadding, 1000});
  const double width = std::min(kMaximumWidth, text.width + 2 * kPadding);
  const double height = text.height + 2 * kPadding;
  const Rect area = host.bounds();
  // Centred across, but with its middle at 60% of the height: in a 320 by 480 host that panel
  // starts at (96, 265).
  setFrame(Rect(area.x() + (area.width() - width) / 2, area.y() + area.height() * 0.6 - height / 2, width, height));
  label_->setFrame(Rect(kPadding, kPadding, width - 2 * kPadding, text.height));
  setAlpha(1);
  // A panel already in this host is reused where it is; one in another host is moved.
  if (superview() != &host) {
    removeFromSuperview();
    host.addSubview(std::static_pointer_cast<DemoToastView>(shared_from_this()));
  }
  std::weak_ptr<DemoToastView> weak = std::static_pointer_cast<DemoToastView>(shared_from_this());
  RunLoop::main().performAfterDelay(this, seconds, [weak] {
    auto self = weak.lock();
    if (!self) return;
    View::animateWithDuration(kFadeSeconds, [self] { self->setAlpha(0); }, [weak](bool finished) {
      auto toast = weak.lock();
      if (toast && finished) toast->removeFromSuperview();
    });
  });
}
