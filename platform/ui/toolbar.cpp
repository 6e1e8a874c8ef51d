/*
 * Turns a list of bar-button items into subviews and places them in a row. items_ and views_ run
 * in parallel, so an index means the same item in both, with a null view for a space. Replacing
 * the items, changing the style or tint, or a change reported by an item leads to rebuild, which
 * makes all the views anew and asks for layout; layoutSubviews then shares out the width.
 */
#include "platform/ui/toolbar.hpp"

#include <algorithm>

#include "platform/graphics/font.hpp"

namespace platform {

namespace {
const Color kDefaultTint = Color::rgb255(0, 122, 255);
}  // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame) {
  setAutoresizingMask(ViewAutoresizingFlexibleWidth);
}

Toolbar::~Toolbar() {
  // The handlers hold a bare pointer to this toolbar, and the items are shared and may outlive it.
  for (auto& item : items_) item->setChangeHandler({});
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
  // Old handlers go before new ones are set; the other way round, an item in both lists would lose
  // its handler. Null entries are dropped below because later code dereferences each item.
  for (auto& item : items_) item->setChangeHandler({});
  items_.clear();
  for (auto& item : items) {
    if (item) items_.push_back(std::move(item));
  }
  for (auto& item : items_) item->setChangeHandler([this] { rebuild(); });
  rebuild();
  if (animated) {
    for (auto& view : views_) {
      if (!view) continue;
      // The starting alpha is set outside any animation so that the fade runs from 0 and not from
      // the current value.
      View::performWithoutAnimation([&] { view->setAlpha(0); });
      View::animateWithDuration(0.2, [&] { view->setAlpha(1); });
    }
  }
}

void Toolbar::rebuild() {
  for (auto& view : views_) {
    if (view) view->removeFromSuperview();
  }
  views_.clear();
  bool dark = barStyle_ != BarStyle::Default;
  for (auto& itemRef : items_) {
    BarButtonItem& item = *itemRef;
    if (item.isFlexibleSpace() || item.isFixedSpace()) {
      // The null entry keeps views_ lined up with items_.
      views_.push_back(nullptr);
      continue;
    }
    if (item.customView()) {
      views_.push_back(item.customView());
      addSubview(item.customView());
      continue;
    }
    auto button = std::make_shared<Button>();
    // The item's own tint wins, then the bar's, then white on a dark bar or blue on the default
    // one.
    Color tint = item.tintColor().value_or(tintColor_.value_or(dark ? Color::whiteColor() : kDefaultTint));
    if (item.image()) button->setImage(item.image(), ControlStateNormal);
    if (!item.title().empty()) button->setTitle(item.title(), ControlStateNormal);
    button->setTitleColor(tint, ControlStateNormal);
    button->setTitleColor(tint.withAlpha(0.3), ControlStateHighlighted);
    button->setTitleColor(Color::white(0.6, 0.6), ControlStateDisabled);
    button->titleLabel().setFont(item.style() == BarButtonItemStyle::Done ? Font::boldSystemFont(17) : Font::systemFont(17));
    button->setEnabled(item.isEnabled());
    // A weak reference keeps the button from prolonging the item's life; a tap after the item is
    // gone does nothing.
    std::weak_ptr<BarButtonItem> weak = itemRef;
    button->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
      if (auto it = weak.lock()) it->performAction();
    });
    views_.push_back(button);
    addSubview(button);
  }
  setNeedsLayout();
}

double Toolbar::naturalWidth(size_t index) const {
  const BarButtonItem& item = *items_[index];
  // An explicit width wins over everything else, even a custom view's own size.
  if (item.width() > 0) return item.width();
  if (item.isFixedSpace() || item.isFlexibleSpace()) return 0;
  const View* view = views_[index].get();
  if (!view) return 0;
  if (item.customView()) return view->frame().width();
  return view->sizeThatFits({1e6, kHeight}).width;
}

void Toolbar::layoutSubviews() {
  Rect b = bounds();
  size_t count = items_.size();
  if (count == 0) return;
  auto isSpace = [&](size_t i) { return items_[i]->isFlexibleSpace() || items_[i]->isFixedSpace(); };
  // Items next to each other keep a gap; spaces bring their own.
  auto gapAfter = [&](size_t i) { return i + 1 < count && !isSpace(i) && !isSpace(i + 1) ? kItemSpacing : 0.0; };
  double used = 0;
  size_t flexible = 0;
  for (size_t i = 0; i < count; ++i) {
    if (items_[i]->isFlexibleSpace()) {
      ++flexible;
    } else {
      used += naturalWidth(i);
    }
    used += gapAfter(i);
  }
  // Two 50-point buttons around a flexible space on a 320-point bar use 100 of 296, so the space
  // gets 196 and the second button starts at 258. Without the space they use 110 with their gap
  // and start at 12 + 93 = 105. Items that are too wide leave 0 and start at the margin.
  double leftover = std::max(0.0, b.width() - 2 * kEdgeMargin - used);
  double flexibleWidth = flexible ? leftover / static_cast<double>(flexible) : 0;
  double x = kEdgeMargin + (flexible ? 0 : leftover / 2);  // without flexible space the items sit in the middle
  for (size_t i = 0; i < count; ++i) {
    double w = items_[i]->isFlexibleSpace() ? flexibleWidth : naturalWidth(i);
    if (View* view = views_[i].get()) {
      // A custom view keeps its height and is centred vertically.
      double h = items_[i]->customView() ? view->frame().height() : kHeight;
      view->setFrame(Rect(x, (b.height() - h) / 2, w, h));
    }
    x += w + gapAfter(i);
  }
}

View* Toolbar::viewForItem(const BarButtonItem& item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == &item) return views_[i].get();
  }
  // An item that is not on this bar also gives null.
  return nullptr;
}

void Toolbar::drawRect(BitmapContext& context, const Rect&) {
  Rect b = bounds();
  context.save();
  bool dark = barStyle_ != BarStyle::Default;
  double alpha = translucent_ || barStyle_ == BarStyle::BlackTranslucent ? 0.9 : 1;
  // A background colour set on the view replaces the bar's fill, but the hairline along the top is
  // still drawn.
  if (!backgroundColor()) {
    context.setFillColor(dark ? Color::white(0.1, alpha) : Color::rgb255(247, 247, 247, alpha));
    context.fillRect(b);
  }
  context.setFillColor(dark ? Color::white(0.0) : Color::rgb255(178, 178, 178));
  context.fillRect(Rect(0, 0, b.width(), 0.5));
  context.restore();
}

}  // namespace platform
