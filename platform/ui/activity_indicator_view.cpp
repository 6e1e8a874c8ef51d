/*
 * Draws a ring of spokes whose bright one is worked out from the time since the start, so no frame
 * counter is kept. Starting and stopping record the time and switch visibility; drawRect does the
 * rest from the clock.
 */
#include "platform/ui/activity_indicator_view.hpp"

#include <cmath>
#include <numbers>

#include "platform/foundation/clock.hpp"

namespace platform {
namespace {
double sideFor(ActivityIndicatorViewStyle style) { return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, sideFor(style), sideFor(style))), style_(style) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
  style_ = style;
  Rect f = frame();
  double side = sideFor(style);
  // Keeps the centre in place: a 20-point view at x 10 becomes a 37-point one at x 1.5.
  setFrame(Rect(f.midX() - side / 2, f.midY() - side / 2, side, side));
  setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating() {
  // A repeated start keeps the first start time, so the spin does not jump.
  if (animating_) return;
  animating_ = true;
  startTime_ = Clock::current()->monotonicTime();
  setHidden(false);
  setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
  setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // Passing false also reveals an indicator that is stopped.
  setHidden(hides && !animating_);
}

void ActivityIndicatorView::drawRect(BitmapContext& context, const Rect&) {
  Rect b = bounds();
  Color base = color_.value_or(style_ == ActivityIndicatorViewStyle::Gray ? Color::white(0.5) : Color::whiteColor());
  constexpr int kSpokes = 12;
  double elapsed = animating_ ? Clock::current()->monotonicTime() - startTime_ : 0;
  // Half a second gives lead 6; the remainder wraps after each turn.
  int lead = static_cast<int>(std::floor(elapsed * kSpokes)) % kSpokes;
  double radius = std::min(b.width(), b.height()) / 2;
  context.save();
  context.setLineWidth(radius * 0.18);
  context.setLineCap(LineCap::Round);
  for (int i = 0; i < kSpokes; ++i) {
    // The quarter turn subtracted puts spoke 0 at the top.
    double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
    // Adding kSpokes keeps the remainder from going negative: lead 2 and spoke 11 give age 3,
    // hence alpha 1 - 0.7 * 3 / 12 = 0.825.
    int age = (lead - i + kSpokes) % kSpokes;  // the leading spoke is brightest
    context.setStrokeColor(base.withAlpha(base.alpha * (1.0 - 0.7 * age / kSpokes)));
    Point c = b.center();
    context.strokeLine({c.x + std::cos(angle) * radius * 0.5, c.y + std::sin(angle) * radius * 0.5},
                       {c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9});
  }
  context.restore();
}

Size ActivityIndicatorView::sizeThatFits(Size) const { return {sideFor(style_), sideFor(style_)}; }

}  // namespace platform
